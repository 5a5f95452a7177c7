/*
 * Implements IDesktop for the running program; having no members, one instance can serve several
 * windows.
 */
#pragma once
#include "app/seams/Desktop.h"

namespace kestrel {

class QtDesktop final : public IDesktop {
public:
    void StartDetached(const QString &program) override;
    bool OpenUrl(const QUrl &url) override;
    void ShowHelp(QWidget *parent, const QString &helpFile, int topic) override;
};

} // namespace kestrel
