#pragma once
#include "app/gui/RunPreferences.h"

#include <QDialog>
#include <QString>

class QButtonGroup;

namespace kestrel {

// The rules file that serves a way of finding stores: the bundled today's-mall
// files beside the program ("rules/" in its folder), none (the built-in rules)
// for the category listings. Empty as well when the bundled file is missing.
QString RulesFileForSource(StoreSource source, const QString &programFolder);

// The preferences after the first-start choice: the source and its rules file,
// the rest as they were.
RunPreferences PreferencesForFirstChoice(RunPreferences preferences, StoreSource source,
                                         const QString &programFolder);

// Asked at the first collection when no way of finding stores was chosen yet:
// the three ways in plain words, the one that works today first.
class FirstStartDialog : public QDialog {
    Q_OBJECT
public:
    explicit FirstStartDialog(QWidget *parent);

    StoreSource Chosen() const;
    void Choose(StoreSource source);

private:
    QButtonGroup *m_choices;
};

} // namespace kestrel
