// The main window's own commands: the export of the ticked lines, the check
// list, the help and the window menu's entries.
#include "app/gui/MainWindow.h"

#include "app/gui/AboutBox.h"
#include "app/gui/CategoryListPart.h"
#include "app/gui/CheckListEditor.h"
#include "app/gui/CheckListUrls.h"
#include "app/gui/ExportPart.h"
#include "app/gui/KeepingPart.h"
#include "app/gui/RulesPart.h"
#include "app/gui/RunPart.h"
#include "app/seams/Desktop.h"
#include "app/seams/ErrorDisplay.h"

namespace kestrel {

void MainWindow::ExportChecked() {
    m_export->ExportTicked(m_categories->CheckedSubCategoryIds(), m_run->IsRunning());
}

void MainWindow::EditCheckList() {
    if (!m_session.Db)
        return;
    CheckListEditor editor(*m_session.Db, m_dialogs, m_desktop, m_helpFile, this);
    // The hosts come from the rules in use at this moment, so a change of rules takes effect the
    // next time the editor opens.
    editor.SetStoreHosts(CheckListStoreHosts(m_rules->CurrentRunOptions().ReadingRules()));
    editor.exec();
    // Runs however the editor was closed, since the result of exec() is not looked at.
    m_keeping->KeepCheckList();
    m_categories->ShowSelectedStores();
}

void MainWindow::OpenHelp() {
    m_desktop.ShowHelp(this, m_helpFile, 0);
}

// Serves both the native window menu and the Qt actions carrying the same ids. An id it does not
// know does nothing.
void MainWindow::HandleSystemCommand(int id) {
    switch (id) {
    case SystemCommandAbout: {
        AboutBox box(m_desktop, this);
        box.exec();
        break;
    }
    case SystemCommandHelp:
        OpenHelp();
        break;
    case SystemCommandClear:
        // Wrapped here because a call from nativeEvent has no RunCommand around it.
        RunCommand(m_dialogs, this, [this] { m_keeping->ClearDatabase(); });
        break;
    default:
        break;
    }
}

} // namespace kestrel
