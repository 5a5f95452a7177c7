#include "app/gui/RunDisplay.h"

#include "app/gui/FormMainUi.h"
#include "app/seams/QtText.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>

namespace kestrel {
namespace {

template <class... Handlers> struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
template <class... Handlers> Overloaded(Handlers...) -> Overloaded<Handlers...>;

} // namespace

void TRunDisplay::Show(const TRunEvent &event) {
    const auto panel = [this](std::size_t index, const std::string &text) {
        m_ui.StatusPanels[index]->setText(ToQString(text));
    };
    std::visit(Overloaded{
                   [&](const TRunStarted &e) {
                       m_ui.ProgressBarCategory->setMaximum(e.SubCategoryCount);
                       m_ui.ProgressBarCategory->setValue(0);
                   },
                   [&](const TSubCategoryStarted &e) {
                       panel(0, e.SubCategoryName);
                       panel(1, e.CategoryName);
                       m_ui.ProgressBarCategory->setValue(e.Position);
                       m_ui.ProgressBarStore->setValue(0);
                   },
                   [&](const TListingStarted &e) {
                       panel(3, std::to_string(e.Listing) + " / " + std::to_string(e.Listings));
                   },
                   [&](const TListingPageRead &e) {
                       if (e.PageInListing == 1)
                           panel(2, e.CategoryPath);
                   },
                   [&](const TStoreStored &) {
                       m_ui.ProgressBarStore->setValue(
                           NextStoreBarPosition(m_ui.ProgressBarStore->value()));
                   },
                   [&](const TStoreSkipped &) {},
                   [&](const TRunFailure &e) {
                       m_ui.MemoLog->appendPlainText(ToQString(ErrorLogLine(e)));
                   },
                   [&](const TRunFinished &) {},
               },
               event);
}

} // namespace kestrel
