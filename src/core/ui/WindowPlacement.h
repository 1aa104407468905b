#pragma once

class QWidget;

namespace dorudi {

// Centred on the screen: (screen - window) / 2 both ways.
void placeCentred(QWidget* window);
// Centred across, top at a third of the free height: the login and change windows.
void placeUpperThird(QWidget* window);
// A child window centred inside its parent area.
void placeCentredInParent(QWidget* window);

} // namespace dorudi
