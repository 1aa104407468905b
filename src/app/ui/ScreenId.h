#pragma once

namespace dorudi {

// The working screens the main window can show, one at a time.
enum class ScreenId {
    Board,
    System,
    Settings,
    ChangeUserName,
    ChangePassword,
    RoomSetup,
    Admission,
    Settlement,
    Receipts,
    Intimation,
    PreBooking,
    Restore,
    Compose,
    Reports,
    Outbox,
};

} // namespace dorudi
