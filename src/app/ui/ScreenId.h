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
    Import,
};

// A screen whose content is a list, a document or charts carries this property, true:
// the main window gives it the whole working area below its caption. It may be set while
// the screen shows (a slip laid over a form).
inline constexpr char kGrowsToArea[] = "growsToArea";

} // namespace dorudi
