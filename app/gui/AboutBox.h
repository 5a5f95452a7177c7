#pragma once
#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

namespace kestrel {

class IDesktop;
class ClickableLabel;

// The version box: icon, product name, the product and file versions named as
// such, legal notice, what the program does, and the product's web address when
// the build names one, read from the build when the box is created.
class AboutBox : public QDialog {
    Q_OBJECT
public:
    AboutBox(IDesktop &desktop, QWidget *owner);

    void LabelUrlClick();

private:
    void setUp();

    IDesktop &m_desktop;
    QFrame *Panel1;
    QLabel *ProgramIcon;
    QLabel *ProductName;
    QLabel *Version;
    QLabel *FileVersion;
    QLabel *Description;
    QLabel *Copyright;
    ClickableLabel *LabelUrl;
    QPushButton *OKButton;
};

} // namespace kestrel
