/*
 * Puts a real main window under a test's control, with fake dialogs and a fake desktop in place of
 * the user's. A test calls start first, since the window finishes its start-up only after it is
 * shown. It then picks sub-categories by id, triggers the window's own actions, waits for the run
 * to end and reads the grid, the log and the dialogs back as plain values.
 */
#pragma once
// A main window on a session of its own, with the seams answered by the test.
#include "app/gui/CategoryListPart.h"
#include "app/gui/CollectCommands.h"
#include "app/gui/CollectionWorker.h"
#include "app/gui/ExportPart.h"
#include "app/gui/GridPart.h"
#include "app/gui/KeepingPart.h"
#include "app/gui/ListFile.h"
#include "app/gui/ListFilePart.h"
#include "app/gui/MainWindow.h"
#include "app/gui/RulesPart.h"
#include "app/gui/RunPart.h"
#include "app/gui/StoreGridModel.h"
#include "store/CheckListTable.h"
#include "store/Database.h"
#include "support/AppTestSupport.h"
#include "support/FakeSeams.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QSignalSpy>

#include <mutex>

namespace kestrel::test {

class WindowHarness {
public:
    explicit WindowHarness(std::filesystem::path scriptFolder = ScriptDir())
        : form(dialogs, desktop,
               [scriptFolder] { return std::make_unique<Database>(scriptFolder); }) {
        // The machine's temporary folder may hold what other programs' runs left.
        form.SetLeftoverFolder({});
        // Nothing of the user's data folder is read or written.
        form.SetDataFolder({});
    }

    // Shows the window and waits for its deferred start-up; true when it succeeded.
    bool start() {
        // The spy must exist before show, and wait counts only a signal that arrives while it
        // waits, so this relies on the start-up being deferred. A timeout gives false, as does a
        // start-up that reports failure.
        QSignalSpy spy(&form, &MainWindow::startupFinished);
        form.show();
        return spy.wait(20000) && spy.constFirst().constFirst().toBool();
    }

    QListWidget *list() const { return form.Ui().CategoryList; }
    // The index in Categories() serves as the row in the list widget, so both must keep the same
    // order. An unknown id gives -1.
    int rowOf(std::int32_t subCategoryId) const {
        const auto &categories = form.CategoryList().Categories();
        for (std::size_t i = 0; i < categories.size(); ++i)
            if (categories[i].SubCategoryId == subCategoryId)
                return static_cast<int>(i);
        return -1;
    }
    // The id must be in the list, because QListWidget::item gives null for row -1.
    void tick(std::int32_t subCategoryId) const {
        list()->item(rowOf(subCategoryId))->setCheckState(Qt::Checked);
    }
    void select(std::int32_t subCategoryId) const { list()->setCurrentRow(rowOf(subCategoryId)); }

    QStringList gridColumn(int column) {
        QStringList values;
        StoreGridModel &model = form.Grid().Model();
        for (int row = 0; row < model.rowCount(); ++row)
            values << model.data(model.index(row, column)).toString();
        return values;
    }

    // Splitting an empty text would give one empty line, so an empty log is turned into an empty
    // list.
    QStringList logLines() const {
        const QString text = form.Ui().LogView->toPlainText();
        return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    }

    std::vector<std::string> checkList() {
        std::vector<std::string> urls;
        CheckListTable(form.database()->Connection()).Urls(urls);
        return urls;
    }

    bool waitForRunEnd(int timeoutMs = 120000) {
        // A run that is already over sends no further signal; without this check the wait would
        // last the full timeout and then give false.
        if (!form.Run().IsRunning())
            return true;
        QSignalSpy spy(&form, &MainWindow::runFinished);
        return spy.wait(timeoutMs);
    }

    // Both fakes are declared before form, whose constructor takes them: members are destroyed in
    // reverse order, so the fakes outlive the window.
    FakeDialogs dialogs;
    FakeDesktop desktop;
    MainWindow form;
};

} // namespace kestrel::test
