/*
 * Watches key presses to infer the three lock states, emits changed only when at least one flag
 * actually moved, and never consumes an event, so typing reaches its widgets as usual.
 */
#include "core/ui/KeyboardState.h"

#include <QKeyEvent>

namespace dorudi {

bool KeyboardState::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // A key press reaches the window first, then each widget up the chain: look once.
    if (!watched->isWindowType())
        return false;
    // Snapshot of the three flags, compared at the end to decide whether changed is due.
    const bool before[3] = {m_caps, m_num, m_insert};
    switch (key->key()) {
    case Qt::Key_CapsLock:
        m_caps = !m_caps;
        break;
    case Qt::Key_NumLock:
        m_num = !m_num;
        break;
    case Qt::Key_Insert:
        // Only a plain Insert flips insert mode; with Shift or Control held it leaves the flag
        // alone.
        if (!(key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)))
            m_insert = !m_insert;
        break;
    default: {
        const QString text = key->text();
        // Only letters that have distinct upper and lower case count. Caps Lock is inferred as
        // "uppercase differs from Shift": "A" without Shift means on, "a" with Shift means on, and
        // "a" without Shift means off.
        if (text.size() == 1 && text[0].isLetter() && text[0].toUpper() != text[0].toLower()) {
            const bool shift = key->modifiers() & Qt::ShiftModifier;
            m_caps = text[0].isUpper() != shift;
        }
        // A keypad digit proves Num Lock is on; other keypad keys never turn the flag off.
        if ((key->modifiers() & Qt::KeypadModifier) && text.size() == 1 && text[0].isDigit())
            m_num = true;
    }
    }
    if (before[0] != m_caps || before[1] != m_num || before[2] != m_insert)
        emit changed();
    return false;
}

} // namespace dorudi
