// An effect applied to a layer in the embedded host, with helpers that read the controls as the
// user sees them and load values the way a project does (no user's change).
#pragma once

#include <gtest/gtest.h>

#include "embedded_host/Session.h"
#include "hostapi/FixedPoint.h"
#include "params/ParamTable.h"

namespace interaction_test {

using namespace embedded_host;
using namespace rodaveda;

inline PF_Fixed Px(double v) { return static_cast<PF_Fixed>(v * 65536.0); } // exact for the values used

struct Applied : ::testing::Test {
    HostSession s;
    void SetUp() override {
        InitSession(s, LinkedEffect());
        ASSERT_EQ(ApplyEffect(s), PF_Err_NONE);
    }
    StoredParam& Stored(int32_t position) { return s.store.params[static_cast<size_t>(position)]; }
    PF_ParamDef& Def(int32_t position) { return Stored(position).def; }
    bool Enabled(int32_t position) { return ParamEnabled(Stored(position)); }
    bool Hidden(int32_t position) { return Stored(position).hidden; }
    void LoadPopup(int32_t position, int32_t value) { Def(position).u.pd.value = value; }
    void LoadPoint(int32_t position, double x, double y) {
        Def(position).u.td.x_value = Px(x);
        Def(position).u.td.y_value = Px(y);
    }
    PF_Err ChangePopup(int32_t position, int32_t value) {
        PF_ParamDef v = Def(position);
        v.u.pd.value = value;
        return ChangeParamAsUser(s, position, v);
    }
    PF_Err ChangePoint(int32_t position, double x, double y) {
        PF_ParamDef v = Def(position);
        v.u.td.x_value = Px(x);
        v.u.td.y_value = Px(y);
        return ChangeParamAsUser(s, position, v);
    }
    void ExpectPoint(int32_t position, double x, double y) {
        EXPECT_EQ(Def(position).u.td.x_value, Px(x)) << "x of position " << position;
        EXPECT_EQ(Def(position).u.td.y_value, Px(y)) << "y of position " << position;
    }
    void ExpectBalanced() {
        EXPECT_TRUE(s.projectHandles.empty()) << s.projectHandles.size() << " references not disposed";
        EXPECT_EQ(s.suitesHeld, 0);
        EXPECT_EQ(s.paramsCheckedOut, 0);
    }
};

} // namespace interaction_test
