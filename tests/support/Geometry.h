#pragma once

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QWidget>

// A widget named for a failure message: class, name, place and size.
inline QString describe(const QWidget* w) {
    return QStringLiteral("%1 %2 at %3,%4 %5x%6")
        .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName())
        .arg(w->x())
        .arg(w->y())
        .arg(w->width())
        .arg(w->height());
}

namespace geometry_detail {

// Controls whose insides are their own business: a list's cells, a field's frame.
inline bool ownsItsInside(const QWidget* w) {
    return qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QAbstractButton*>(w);
}

inline void collect(const QWidget* holder, QStringList& faults) {
    QList<const QWidget*> placed;
    for (const QWidget* c : holder->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (c->isWindow() || !c->isVisibleTo(holder))
            continue;
        if (!holder->rect().contains(c->geometry()))
            faults << describe(c) + QStringLiteral(" outside ") + describe(holder);
        // A panel laid over the whole of its holder (a slip, the charts) covers on purpose.
        if (c->geometry() != holder->rect()) {
            for (const QWidget* other : placed)
                if (other->geometry().intersects(c->geometry()))
                    faults << describe(c) + QStringLiteral(" over ") + describe(other);
            placed << c;
        }
        const auto* label = qobject_cast<const QLabel*>(c);
        const bool sized =
            qobject_cast<const QAbstractButton*>(c) || qobject_cast<const QComboBox*>(c) ||
            qobject_cast<const QLineEdit*>(c) ||
            (label && !label->wordWrap() && c->sizePolicy().horizontalPolicy() != QSizePolicy::Ignored);
        const QSize need = c->minimumSizeHint().expandedTo(c->minimumSize());
        if (sized && (c->width() < need.width() || c->height() < need.height()))
            faults << describe(c) +
                          QStringLiteral(" squeezed below %1x%2").arg(need.width()).arg(need.height());
        if (!ownsItsInside(c))
            collect(c, faults);
    }
}

} // namespace geometry_detail

// What is wrong with how `holder` shows its controls, one line each; empty when every shown
// control lies inside the widget that holds it, none lies over another, and none is squeezed
// below what its caption or text needs.
inline QStringList clippedControls(const QWidget* holder) {
    QStringList faults;
    geometry_detail::collect(holder, faults);
    return faults;
}
