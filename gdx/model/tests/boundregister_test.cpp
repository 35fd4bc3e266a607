// A bound register: its definition from the device's description, and its live state as the
// read groups, stores and the user's edits change it.
#include "gdx/model/boundregister.h"
#include "gdx/model/tests/model_fixture.h"

namespace {

using namespace gdx_test;
using gdx::BoundRegister;
using gdx::RegisterKind;
using State = gdx::BoundRegister::State;

gdx::RegisterDefinition Def(const char* tag, RegisterKind kind) {
    gdx::RegisterDefinition d;
    d.tag = tag;
    d.kind = kind;
    return d;
}

TEST_F(Model, RegisterDefinitionsComeFromTheDescriptionWithOpenLimitsWhereItGivesNone) {
    std::shared_ptr<gdx::cls_VIDevice> d;
    ASSERT_NO_FATAL_FAILURE(LoadTank1(d));
    struct Case {
        const char* tag;
        RegisterKind kind;
        bool found;
        const char* type;
        int unitCategory;
        std::optional<double> min, max;
    };
    const Case cases[] = {
        {"Gauge-Damping", RegisterKind::Holding, true, "WORD", 8, 0.0, 600.0},
        {"Gauge-Offset", RegisterKind::Holding, true, "INT", 0, -32768.0, 32767.0},
        {"Display-Text0", RegisterKind::Holding, true, "WORD", 11, std::nullopt, std::nullopt},
        {"Gauge-Level16", RegisterKind::Input, true, "INT", 0, std::nullopt, std::nullopt},
        // A bit of a bit field takes its register's type.
        {"Gauge-Config.Temperature on", RegisterKind::Holding, true, "Bitfield", 11, std::nullopt,
         std::nullopt},
        // The same name in the other register space is another register.
        {"Gauge-Damping", RegisterKind::Input, false, "", -1, std::nullopt, std::nullopt},
        {"No-Such-Register", RegisterKind::Holding, false, "", -1, std::nullopt, std::nullopt},
        {"", RegisterKind::Holding, false, "", -1, std::nullopt, std::nullopt},
    };
    Ctx().gl_LastError = 17;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + (c.kind == RegisterKind::Input ? " input" : ""));
        const gdx::RegisterDefinition def = gdx::DescribeRegister(*d, c.tag, c.kind);
        EXPECT_EQ(def.tag, c.tag);
        EXPECT_EQ(def.kind, c.kind);
        EXPECT_EQ(def.found, c.found);
        EXPECT_EQ(def.type, c.type);
        EXPECT_EQ(def.unitCategory, c.unitCategory);
        EXPECT_EQ(def.minimum, c.min);
        EXPECT_EQ(def.maximum, c.max);
        if (!c.found) {
            EXPECT_EQ(def.unit, -999);
        }
    }
    EXPECT_EQ(Ctx().gl_LastError, 17);  // a description look-up is no error of the caller's
}

TEST(BoundRegister, StateFollowsReadsFailuresAndEditsWithOneSignalPerChange) {
    BoundRegister r(Def("Gauge-Damping", RegisterKind::Holding));
    std::vector<State> states;
    std::vector<bool> modified;
    int values = 0;
    QObject::connect(&r, &BoundRegister::qualityChanged, [&](State s) { states.push_back(s); });
    QObject::connect(&r, &BoundRegister::modifiedChanged, [&](bool m) { modified.push_back(m); });
    QObject::connect(&r, &BoundRegister::deviceValueChanged, [&](const QVariant&) { ++values; });

    EXPECT_EQ(r.Quality(), State::NoData);
    EXPECT_TRUE(r.Writable());
    EXPECT_FALSE(r.Value().isValid());
    r.SetWaiting(true);
    r.SetDeviceValue(12, 216);
    r.SetWaiting(false);
    EXPECT_EQ(r.Quality(), State::Good);
    EXPECT_EQ(r.QualityCode(), 216);
    r.SetDeviceValue(12);  // the same value again is no change
    EXPECT_EQ(values, 1);
    r.SetDeviceValue(12.0);  // but another type of it is: the view shows it otherwise
    EXPECT_EQ(values, 2);

    r.SetModifiedValue(77);
    r.SetModifiedValue(78);
    EXPECT_EQ(r.Value(), QVariant(78));
    EXPECT_EQ(r.DeviceValue(), QVariant(12.0));

    // A failure keeps the last value and wins over a new wait.
    r.SetFailed("no answer", 24);
    r.SetWaiting(true);
    EXPECT_EQ(r.Quality(), State::Failed);
    EXPECT_EQ(r.FailureText(), "no answer");
    EXPECT_EQ(r.DeviceValue(), QVariant(12.0));
    r.SetFailed(false);
    r.SetWaiting(false);
    r.SetDataNotAvailable(true);
    EXPECT_EQ(r.Quality(), State::NoData);
    r.ClearModified();
    EXPECT_FALSE(r.Modified());

    EXPECT_EQ(states, (std::vector<State>{State::Waiting, State::Good, State::Failed,
                                          State::Waiting, State::Good, State::NoData}));
    EXPECT_EQ(modified, (std::vector<bool>{true, false}));

    BoundRegister input(Def("Gauge-Level16", gdx::ToRegisterKind(1)));
    EXPECT_FALSE(input.Writable());
}

// A read group reports a store up to a poll later: a report of the value the store replaced is
// taken as read before the write landed until the store's own value (or any other) has come.
TEST(BoundRegister, AReportOfTheValueAStoreReplacedPredatesTheStoreUntilTheStoreIsReported) {
    struct Step {
        const char* what;
        QVariant report;
        bool predates;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // Each case: the device held 1, a store wrote 0.
    const Case cases[] = {
        {"the stored value confirms, then the old value is news",
         {{"old value first", 1, true},
          {"old value again, of another type", QVariant(short(1)), true},
          {"the store's value", 0.0, false},
          {"the old value after the confirmation", 1, false}}},
        {"another value ends the wait for the confirmation",
         {{"a third value", 5, false}, {"the old value", 1, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoundRegister r(Def("Gauge-Damping", RegisterKind::Holding));
        r.SetDeviceValue(1);
        r.TookStore(0, 1);
        EXPECT_EQ(r.DeviceValue(), QVariant(0));
        for (const Step& s : c.steps) {
            SCOPED_TRACE(s.what);
            const bool predates = r.ReportPredatesStore(s.report);
            EXPECT_EQ(predates, s.predates);
            if (!predates) r.SetDeviceValue(s.report);
        }
    }
    // A store of the value the device held waits for nothing.
    BoundRegister same(Def("Gauge-Damping", RegisterKind::Holding));
    same.SetDeviceValue(3);
    same.TookStore(3.0, 3);
    EXPECT_FALSE(same.ReportPredatesStore(4));
    EXPECT_FALSE(same.ReportPredatesStore(3));
    // Texts compare as texts; a number and its text as the number.
    EXPECT_TRUE(BoundRegister::SameValue(QString("TANK1"), QString("TANK1")));
    EXPECT_FALSE(BoundRegister::SameValue(QString("TANK1"), QString("tank1")));
    EXPECT_TRUE(BoundRegister::SameValue(QString("18.5"), 18.5));
    EXPECT_FALSE(BoundRegister::SameValue(QVariant(), 0));
}

// A control's kind number and the flag its read group hands linkhub name the same space, for
// numbers the controls never carry too: a control is read only for 1 alone, so every other
// number is a holding register that is read, stored and edited as one.
TEST(RegisterKinds, EveryKindNumberNamesOneSpaceForControlsAndLinkhub) {
    struct Case {
        std::int32_t code;
        RegisterKind kind;
        LONG flag;
    };
    for (const Case& c : {Case{0, RegisterKind::Holding, 1}, Case{1, RegisterKind::Input, 0},
                          Case{2, RegisterKind::Holding, 1}, Case{7, RegisterKind::Holding, 1},
                          Case{-1, RegisterKind::Holding, 1}}) {
        EXPECT_EQ(gdx::ToRegisterKind(c.code), c.kind) << c.code;
        EXPECT_EQ(gdx::RegTypeFlag(c.code), c.flag) << c.code;
        EXPECT_EQ(gdx::RegTypeFlag(gdx::KindCode(gdx::ToRegisterKind(c.code))), c.flag) << c.code;
    }
}

}  // namespace
