/*
 * Shows a PDF slip in a panel that lies over its parent screen and stays hidden until showSlip
 * loads a file. The constructor builds a caption bar with a drawn close icon above a multi-page
 * PDF view. eventFilter watches two widgets: the parent, whose resizes keep the panel covering it,
 * and the view's viewport, whose resizes refit the page. Clicking the close icon hides the panel
 * and emits closeRequested.
 */
#include "payments/ui/SlipViewer.h"

#include "core/ui/Widgets.h"

#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QVBoxLayout>

namespace dorudi {
namespace {

// A page is never drawn larger than paper: a whole receipt stays in sight on a small display.
constexpr qreal kLargestZoom = 1.0;

// An empty callback is skipped, so callers may pass none.
void report(const slips::Progress& progress, int value) {
    if (progress)
        progress(value);
}

// The close icon: a white cross on a red disc, drawn so it reads on any style.
QPixmap closeIcon(int size) {
    // Starts transparent so only the disc is painted; the disc is inset one pixel on each side to
    // keep its antialiased edge inside the pixmap.
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xc0, 0x39, 0x2b));
    p.drawEllipse(QRectF(1, 1, size - 2, size - 2));
    // Pen width and the cross's end points scale with size: at 30 pixels the pen is about 3.3 wide
    // and the cross runs from 9.6 to 20.4 on both axes.
    p.setPen(QPen(Qt::white, size / 9.0, Qt::SolidLine, Qt::RoundCap));
    const qreal a = size * 0.32, b = size * 0.68;
    p.drawLine(QPointF(a, a), QPointF(b, b));
    p.drawLine(QPointF(a, b), QPointF(b, a));
    return pm;
}

// Gives the phrase that ends showSlip's failure message; both password cases read as protected,
// and any other code falls to the generic phrase.
QString loadError(QPdfDocument::Error e) {
    switch (e) {
    case QPdfDocument::Error::FileNotFound:
        return QStringLiteral("the file is not there");
    case QPdfDocument::Error::InvalidFileFormat:
        return QStringLiteral("the file is not a readable PDF");
    case QPdfDocument::Error::IncorrectPassword:
    case QPdfDocument::Error::UnsupportedSecurityScheme:
        return QStringLiteral("the file is protected");
    default:
        return QStringLiteral("the file cannot be read");
    }
}

} // namespace

SlipViewer::SlipViewer(QWidget* screen)
    : QFrame(screen), m_document(new QPdfDocument(this)), m_view(new QPdfView(this)),
      m_caption(new QLabel(this)), m_close(new PictureLabel(this)) {
    setObjectName(QStringLiteral("FrmReportL"));
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setAutoFillBackground(true);

    m_view->setObjectName(QStringLiteral("CrvDeedFirst"));
    m_view->setDocument(m_document);
    m_view->setPageMode(QPdfView::PageMode::MultiPage);
    m_view->setZoomMode(QPdfView::ZoomMode::Custom);
    // The 24-pixel left and right margins set below are subtracted again in fitPage, so the two
    // must change together.
    m_view->setPageSpacing(12);
    m_view->setDocumentMargins(QMargins(24, 16, 24, 16));

    m_close->setObjectName(QStringLiteral("PicFront"));
    m_close->setPixmap(closeIcon(30));
    m_close->setToolTip(QStringLiteral("Close the slip"));
    m_close->setCursor(Qt::PointingHandCursor);
    m_caption->setObjectName(QStringLiteral("LblSlip"));
    QFont bold = m_caption->font();
    bold.setBold(true);
    m_caption->setFont(bold);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(10, 6, 10, 6);
    bar->addWidget(m_caption, 1);
    bar->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(0);
    layout->addLayout(bar);
    layout->addWidget(m_view, 1);

    connect(m_close, &PictureLabel::clicked, this, [this] {
        hide();
        emit closeRequested();
    });
    // Lets eventFilter resize the panel with the screen whenever the screen is resized.
    screen->installEventFilter(this);
    // The viewport, not the view: it has its new width only once the view laid it out.
    m_view->viewport()->installEventFilter(this);
    // Nothing is visible until showSlip covers the screen.
    hide();
}

Status SlipViewer::showSlip(const QString& pdfPath, const slips::Progress& progress) {
    report(progress, 75);
    // The panel is sized and shown before loading, so the viewport already has its real width when
    // fitPage runs.
    setGeometry(parentWidget()->rect());
    raise();
    show();
    report(progress, 85);
    // Releases the previous slip first, so a failed load leaves no old pages behind.
    m_document->close();
    const QPdfDocument::Error e = m_document->load(pdfPath);
    if (e != QPdfDocument::Error::None) {
        // On failure the panel hides again, progress still reaches 100, and m_path keeps the path
        // of the last slip shown.
        hide();
        report(progress, 100);
        return Status::failure(QStringLiteral("The slip %1 cannot be shown: %2.").arg(pdfPath, loadError(e)));
    }
    m_path = pdfPath;
    m_caption->setText(QFileInfo(pdfPath).fileName());
    report(progress, 90);
    fitPage();
    m_close->setFocus();
    report(progress, 95);
    report(progress, 100);
    return {};
}

bool SlipViewer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    if (watched == m_view->viewport() && event->type() == QEvent::Resize)
        fitPage();
    return QFrame::eventFilter(watched, event);
}

void SlipViewer::fitPage() {
    // Nothing to fit until a document with pages is loaded.
    if (m_document->pageCount() < 1)
        return;
    // The page fills the width, but on a wide screen it stops at paper's own size.
    const qreal pageWidth = m_document->pagePointSize(0).width() * logicalDpiX() / 72.0;
    // Pixels are points times logical DPI over 72. A 595-point page at 96 DPI is about 793 pixels
    // wide; a 600-pixel viewport leaves 552, giving a zoom of about 0.70, while 1200 pixels would
    // give 1.44, capped at 1.0. A viewport narrower than the margins leaves the zoom as it was.
    const int room = m_view->viewport()->width() - 2 * 24;
    if (pageWidth > 0 && room > 0)
        m_view->setZoomFactor(qMin(kLargestZoom, room / pageWidth));
}

} // namespace dorudi
