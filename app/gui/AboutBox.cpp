/*
 * Builds a fixed-size modal dialog from hand-placed widgets and fills it with texts compiled into
 * the program. The constructor creates the widgets first and calls setUp last, because setUp
 * writes into the labels and reads the link's text back. A click on the link goes through
 * LabelUrlClick to the desktop interface, which is held by reference and so must outlive the
 * dialog. Qt's parent ownership deletes the widgets with the dialog.
 */
#include "app/gui/AboutBox.h"

#include "BuildConfig.h"
#include "app/gui/ClickableLabel.h"
#include "app/gui/Icons.h"
#include "app/seams/Desktop.h"

#include <QFrame>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QUrl>

namespace kestrel {
namespace {

// The font comes by value, so the dialog's own font stays unchanged while a label gets a copy in
// its size.
QFont withPixelSize(QFont font, int pixels) {
    font.setPixelSize(pixels);
    return font;
}

} // namespace

AboutBox::AboutBox(IDesktop &desktop, QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      m_desktop(desktop) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("バージョン情報"));
    setFixedSize(473, 213);
    setModal(true);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // Widgets with Panel1 as parent are placed relative to it. The panel ends at y = 8 + 161 =
    // 169, which leaves the OK button at y = 180 clear below it.
    Panel1->setGeometry(8, 8, 456, 161);
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Raised);
    Panel1->setLineWidth(2);

    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setGeometry(8, 8, 128, 128);
    ProgramIcon->setScaledContents(true);
    ProgramIcon->setPixmap(ProgramIconPixmap());

    ProductName = new QLabel(QStringLiteral("製品名: "), Panel1);
    ProductName->setObjectName(QStringLiteral("ProductName"));
    ProductName->setFont(withPixelSize(font(), 15));
    ProductName->setGeometry(141, 16, 300, 22);

    Version = new QLabel(QStringLiteral("バージョン"), Panel1);
    Version->setObjectName(QStringLiteral("Version"));
    Version->setFont(withPixelSize(font(), 15));
    Version->setGeometry(141, 40, 300, 22);

    FileVersion = new QLabel(Panel1);
    FileVersion->setObjectName(QStringLiteral("FileVersion"));
    FileVersion->setFont(withPixelSize(font(), 12));
    FileVersion->setGeometry(141, 62, 302, 18);

    Copyright = new QLabel(Panel1);
    Copyright->setObjectName(QStringLiteral("Copyright"));
    Copyright->setFont(withPixelSize(font(), 12));
    Copyright->setGeometry(141, 84, 302, 18);

    Description = new QLabel(Panel1);
    Description->setObjectName(QStringLiteral("Description"));
    Description->setFont(withPixelSize(font(), 12));
    // This ends at y = 104 + 36 = 140, exactly where the link starts; a taller description would
    // run into it.
    Description->setGeometry(141, 104, 302, 36);
    Description->setWordWrap(true);
    Description->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    LabelUrl = new ClickableLabel(QStringLiteral(KESTREL_PRODUCT_URL), Panel1);
    LabelUrl->setObjectName(QStringLiteral("LabelUrl"));
    LabelUrl->setGeometry(141, 140, 302, 18);
    LabelUrl->setWordWrap(true);
    LabelUrl->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LabelUrl->setCursor(Qt::PointingHandCursor);
    // font() is copied here, so the changed font has to be set again; the palette below works the
    // same way.
    QFont linkFont = LabelUrl->font();
    linkFont.setUnderline(true);
    LabelUrl->setFont(linkFont);
    QPalette linkPalette = LabelUrl->palette();
    // Takes the palette's highlight colour, so the link suits the user's colour scheme rather than
    // having a fixed colour.
    linkPalette.setColor(QPalette::WindowText, linkPalette.color(QPalette::Highlight));
    LabelUrl->setPalette(linkPalette);
    connect(LabelUrl, &ClickableLabel::clicked, this, &AboutBox::LabelUrlClick);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(198, 180, 75, 25);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    setUp();
}

// The KESTREL_ macros must expand to string literals, since QStringLiteral builds its data at
// compile time. The texts given in the constructor to ProductName and Version are replaced here.
void AboutBox::setUp() {
    // The build's own data stands in for a version-information record.
    ProductName->setText(QStringLiteral(KESTREL_PRODUCT_NAME));
    // Two numbers without their names were read as one that changed.
    Version->setText(
        QStringLiteral("製品バージョン %1").arg(QStringLiteral(KESTREL_PRODUCT_VERSION)));
    FileVersion->setText(
        QStringLiteral("ファイルバージョン %1").arg(QStringLiteral(KESTREL_FILE_VERSION)));
    Copyright->setText(QStringLiteral(KESTREL_LEGAL_COPYRIGHT));
    Description->setText(QStringLiteral("Yahoo!ショッピングのストア情報を集めて、"
                                        "CSV ファイルと Excel ブックに書き出します。"));
    // A build without a web address of its own shows no link at all.
    LabelUrl->setVisible(!LabelUrl->text().isEmpty());
}

void AboutBox::LabelUrlClick() {
    m_desktop.OpenUrl(QUrl(LabelUrl->text()));
}

} // namespace kestrel
