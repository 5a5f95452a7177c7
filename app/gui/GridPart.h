#pragma once
#include <QObject>

#include <cstdint>

class QWidget;

namespace kestrel {

class IDesktop;
class IDialogs;
class IStoreRowsSource;
class StoreGridModel;
struct MainWindowUi;

// The store grid: the table of a sub-category's stores with its search box,
// state filter and row count, copying cells and opening a store's page.
class GridPart : public QObject {
    Q_OBJECT
public:
    // Makes the grid's widgets in ui.GridTab and names them in ui.
    GridPart(MainWindowUi &ui, IStoreRowsSource &rows, IDialogs &dialogs, IDesktop &desktop,
             QWidget *window);

    StoreGridModel &Model() { return *m_model; }
    // Reads the sub-category's stores again; the grid stays as it is when there is nothing to
    // read them from.
    void ShowSubCategory(std::int32_t subCategoryId);
    // A list's stores: the 状態 column and the state filter.
    void ShowStates();
    void CopySelection();
    void OpenStorePage();

private:
    void build(QWidget *window);

    MainWindowUi &m_ui;
    IStoreRowsSource &m_rows;
    IDialogs &m_dialogs;
    IDesktop &m_desktop;
    QWidget *m_window;
    StoreGridModel *m_model;
};

} // namespace kestrel
