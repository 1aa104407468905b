#pragma once

#include "core/Result.h"
#include "payments/slips/Slips.h"

#include <QFrame>

class QLabel;
class QPdfDocument;
class QPdfView;

namespace dorudi {
class PictureLabel;

// FrmReportL: the slip panel of the admission, receipts and settlement screens.
// Hidden until a slip is shown; then it covers the whole screen it belongs to,
// with the slip in CrvDeedFirst and the close icon PicFront.
class SlipViewer : public QFrame {
    Q_OBJECT
public:
    // `screen` is the screen the panel covers (and its parent).
    explicit SlipViewer(QWidget* screen);

    // Opens the PDF and covers the screen with it, reporting 75, 85, 90, 95 and 100.
    // A PDF that cannot be opened leaves the panel hidden and says why.
    Status showSlip(const QString& pdfPath, const slips::Progress& progress = {});
    QString shownPath() const { return m_path; }
    QPdfDocument* document() const { return m_document; }

signals:
    // PicFront was clicked: the panel hides; the screen is to be reopened empty.
    void closeRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitPage();

    QPdfDocument* m_document;
    QPdfView* m_view;
    QLabel* m_caption;
    PictureLabel* m_close;
    QString m_path;
};

} // namespace dorudi
