/*
 * Declares a Qt form for one room's record. It holds edit fields for the room, its type, persons,
 * advance, rent, facilities and notes, plus two check boxes, a photo label, a grid and buttons to
 * save, go home, refresh and view the image. input() gathers the fields into a rooms::RoomInput,
 * and updateMode() reports the m_update flag.
 */
#pragma once

#include "rooms/Rooms.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTimer;

namespace dorudi {
struct AppContext;
class RestrictedLineEdit;

// FrmRoomSetup: a room, its beds, rent and photo.
class RoomSetupScreen : public QWidget {
    Q_OBJECT
public:
    explicit RoomSetupScreen(AppContext& ctx, QWidget* parent = nullptr);

    void lookUpRoom();
    void save();
    void browsePhoto();
    void resetScreen();
    bool updateMode() const { return m_update; }
    RoomInput input() const;

signals:
    // Home: the operator leaves the screen.
    void homeRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showHelpFor(QObject* field);

    AppContext& m_ctx;
    RestrictedLineEdit* m_room;
    QComboBox* m_type;
    RestrictedLineEdit* m_persons;
    RestrictedLineEdit* m_advance;
    RestrictedLineEdit* m_rent;
    QPlainTextEdit* m_facilities;
    QPlainTextEdit* m_notes;
    QCheckBox* m_ladies;
    QCheckBox* m_negotiable;
    QLabel* m_photo;
    QTableWidget* m_grid;
    QPushButton* m_save;
    QPushButton* m_home;
    QPushButton* m_refresh;
    QPushButton* m_viewImage;
    QLabel* m_help;
    QLabel* m_helpPicture;
    QTimer* m_blink;
    int m_blinkTicks = 0;
    QString m_imageRef;
    QString m_chosenPhoto;
    rooms::PhotoStage m_photoStage;
    // Starts false, so a newly built screen reports updateMode() as false.
    bool m_update = false;
};

} // namespace dorudi
