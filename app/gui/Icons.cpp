/*
 * Loads the tool-bar and program icons from the compiled-in resources, registering those on the
 * first request.
 */
#include "app/gui/Icons.h"

#include <array>

// The resource lives in a static library: register it before first use.
static void initResources() {
    // The macro declares a global function, so it cannot be used inside a namespace; that is why
    // this helper stands outside kestrel.
    Q_INIT_RESOURCE(kestrel);
}

namespace kestrel {
namespace {

void ensureResources() {
    // A function-local static is initialized once, so later calls cost only a check.
    static const bool done = (initResources(), true);
    (void)done;
}

} // namespace

QIcon ToolImage(int imageIndex) {
    static const std::array<const char *, ToolImageCount> names = {
        "start", "stop", "csv", "select_all", "select_none", "check_list", "help"};
    // An index outside 0 to 6 gives a null icon instead of reading past the table.
    if (imageIndex < 0 || imageIndex >= ToolImageCount)
        return {};
    ensureResources();
    const QString base =
        QStringLiteral(":/icons/") + QLatin1String(names[static_cast<std::size_t>(imageIndex)]);
    QIcon icon;
    icon.addFile(base + QStringLiteral("_16.png"), QSize(16, 16));
    icon.addFile(base + QStringLiteral("_32.png"), QSize(32, 32));
    return icon;
}

QPixmap ProgramIconPixmap() {
    ensureResources();
    return QPixmap(QStringLiteral(":/icons/kestrel_128.png"));
}

} // namespace kestrel
