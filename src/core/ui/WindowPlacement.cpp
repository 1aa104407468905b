/*
 * Moves a window so that its frame, not only its client area, sits in the middle of the free area
 * of its screen, in the upper third of it, or in the middle of its parent.
 */
#include "core/ui/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace dorudi {
namespace {
QRect available(QWidget* w) {
    QScreen* s = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    // With no screen at all, a 1366 by 768 area at the origin is used.
    return s ? s->availableGeometry() : QRect(0, 0, 1366, 768);
}
} // namespace

void placeCentred(QWidget* w) {
    const QRect a = available(w);
    const QSize size = w->frameGeometry().size();
    w->move(a.x() + (a.width() - size.width()) / 2, a.y() + (a.height() - size.height()) / 2);
}

void placeUpperThird(QWidget* w) {
    const QRect a = available(w);
    const QSize size = w->frameGeometry().size();
    w->move(a.x() + (a.width() - size.width()) / 2, a.y() + (a.height() - size.height()) / 3);
}

void placeCentredInParent(QWidget* w) {
    QWidget* p = w->parentWidget();
    if (!p)
        return placeCentred(w);
    const QSize size = w->frameGeometry().size();
    // A child's position is in its parent's coordinates and held at 0, so a child larger than its
    // parent keeps its top-left corner inside.
    w->move(qMax(0, (p->width() - size.width()) / 2), qMax(0, (p->height() - size.height()) / 2));
}

} // namespace dorudi
