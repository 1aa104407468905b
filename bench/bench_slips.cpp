// One slip of each kind, from its copy table to the finished PDF on disk: template,
// filling, layout on A4 and the atomic write. The house has its logo and settings.
#include "Require.h"
#include "core/Database.h"
#include "core/HouseSettings.h"
#include "core/Installation.h"
#include "payments/slips/Slips.h"
#include "rooms/Rooms.h"
#include "tenants/Admission.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace dorudi;
using bench::require;

namespace {

// The one date used for the settings save, the admission form, the joining date and the settlement
// slip's day, so every run renders the same content whatever the real date is.
const QDate kToday(2024, 3, 5);

// A throwaway installation in a temporary folder, with one room, one admitted tenant, one receipt
// row and one settlement row: the data the three slip benchmarks read. It is built once and shared
// by all of them.
struct House {
    QTemporaryDir dir;
    std::unique_ptr<Database> db;
    SettingsCache settings;

    // The order matters. The installation must exist before its database opens, and the logo file
    // must be on disk before the settings that name it are saved. The settings cache is loaded
    // only after that save, so the slips see the saved house name, address and logo. Each require
    // stops the setup on failure.
    House() {
        require(installation::initialise(dir.path()), "the installation");
        // The results of load and openDatabase are dereferenced directly, so the setup relies on
        // both succeeding right after initialise.
        db = std::move(*installation::openDatabase(*AppConfig::load(dir.path())));
        // A plain filled 160 by 160 image is enough to give the slips a logo to place on the page.
        QImage logo(160, 160, QImage::Format_RGB32);
        logo.fill(QColor(0x1f, 0x3a, 0x5f));
        logo.save(QDir(dir.path()).filePath(QStringLiteral("logo.png")));
        HouseSettings s = HouseSettings::defaults();
        s.pgName = QStringLiteral("Sunrise Residency");
        s.pgAddress = QStringLiteral("14, 2nd Cross, Koramangala");
        s.pgCity = QStringLiteral("Bengaluru");
        s.pgTel = QStringLiteral("080 4123 5678");
        s.pgLogoName = QStringLiteral("logo.png");
        require(settings::save(*db, s, settings::SmsSwitch::No, kToday), "the house's settings");
        settings = SettingsCache::load(*db);

        RoomInput r;
        r.room = QStringLiteral("101");
        r.type = QStringLiteral("3 Sharing");
        r.persons = QStringLiteral("3");
        r.advance = QStringLiteral("9000");
        r.rent = QStringLiteral("4500");
        // The room is saved before the admission, which puts the tenant on bed "101 A" of this
        // room.
        require(rooms::saveNew(*db, r), "the room");

        TenantForm f;
        f.formNo = QStringLiteral("00012");
        f.formDate = kToday;
        f.name = QStringLiteral("Asha Rao");
        f.dob = QDate(2003, 6, 9);
        f.email = QStringLiteral("asha@example.com");
        f.mobile = QStringLiteral("9845012345");
        f.sex = QStringLiteral("F");
        f.bedKey = QStringLiteral("101 A");
        f.deposit = QStringLiteral("9000");
        f.rent = QStringLiteral("4500");
        f.joining = kToday;
        f.bookedBy = QStringLiteral("Desk");
        f.medical = QStringLiteral("No");
        require(admission::save(*db, f, false, kToday), "the admission");

        // The receipt and the settlement go straight into the tables the slips copy from, not
        // through the program's save paths, so each slip has a row to render.
        require(db->run(QStringLiteral(
                    "INSERT INTO TempReciepts (Type, SerialNumber, SerialNo, RoomNo, RecievedFrom, MobileNo, "
                    "PaymentDate, FortheMonth, Amount, AmountinWords, Narration, Active) VALUES ('Rent', 12, "
                    "'RR 12', '101 A', 'Asha Rao', '9845012345', '2024-02-28', 'Mar-2024', '4500', "
                    "'Rupees Four Thousand Five Hundred Only.', 'UPI', 'Yes')")),
                "the receipt");
        require(
            db->run(QStringLiteral(
                "INSERT INTO TempSettelements (StudentName, Mobile, Email, RoomNo, JoingDate, Intimatedon, "
                "LeavingOn, SecurityDeposite, TotalRent, AmountPaid, Deduction, Deduction1, FinalPayout, "
                "ChequeNo, BankName, ChequeDate, ChequeAmount) VALUES ('Asha Rao', '9845012345', "
                "'asha@example.com', '101 A', '2023-06-01', '2024-02-01', '2024-03-02', '9000', '43500', "
                "'49500', '1000', '0', '5000', '004512', 'SBI', '05-Mar-2024', '5000')")),
            "the settlement");
    }
};

// A function-local static: the house is built on the first call, inside the first benchmark that
// runs and before its timing loop. It lives until exit, and its temporary folder goes with it.
House& house() {
    static House h;
    return h;
}

// A render that fails marks the benchmark as errored, with the message, instead of timing the
// failure.
void check(benchmark::State& state, const Result<QString>& made) {
    if (!made)
        state.SkipWithError(qPrintable(made.error()));
}

// Renders the application slip of form "00012", the form the setup admitted.
void ApplicationSlip(benchmark::State& state) {
    House& h = house();
    for (auto _ : state)
        check(state, slips::renderApplicationSlip(*h.db, h.settings, h.dir.path(), QStringLiteral("00012")));
}

void ReceiptSlip(benchmark::State& state) {
    House& h = house();
    for (auto _ : state)
        check(state, slips::renderReceiptSlip(*h.db, h.settings, h.dir.path(), QStringLiteral("RR"),
                                              QStringLiteral("0012")));
}

void SettlementSlip(benchmark::State& state) {
    House& h = house();
    for (auto _ : state) {
        auto made =
            slips::renderSettlementSlip(*h.db, h.settings, h.dir.path(), QStringLiteral("101 A"), kToday);
        check(state, made);
        // The file removal is kept out of the measured time, so only the rendering and the write
        // are timed.
        state.PauseTiming();
        // Each slip of the day keeps the earlier ones: start afresh so the name stays the same.
        if (made)
            QFile::remove(*made);
        state.ResumeTiming();
    }
}

} // namespace

// Each slip runs for at least two seconds and is reported in milliseconds.
BENCHMARK(ApplicationSlip)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(ReceiptSlip)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(SettlementSlip)->Unit(benchmark::kMillisecond)->MinTime(2);

// A QGuiApplication rather than a core one, because laying out the slips needs fonts.
int main(int argc, char** argv) {
    // The slips need fonts, not a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform is set only when the environment names none, so a user's own choice
    // still applies.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
