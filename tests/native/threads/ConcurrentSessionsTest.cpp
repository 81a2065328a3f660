// One loaded module, several instances at once: each frame rendered on its own session and
// thread while another thread sends commands to a session of its own. Every frame must be the
// same, bit for bit, as that frame rendered alone, and every command answer the same as when
// sent alone (the thread sanitizer configuration runs this for data races).
#include <atomic>
#include <functional>
#include <latch>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "RenderFixture.h"
#include "embedded_host/Drawing.h"
#include "embedded_host/EffectModule.h"
#include "embedded_host/Panels.h"
#include "params/ParamTable.h"

namespace render_test {
namespace {

struct FrameCase {
    const char* name;
    int geometry;
    PF_PixelFormat format;
    RenderPath path;
    A_long currentTime;
    PF_RationalScale downsample;
    int32_t tileWidth; // 0: the whole frame at once
};

const FrameCase kFrames[] = {
    {"linear 8-bit smart", 1, PF_PixelFormat_ARGB32, RenderPath::Smart, 0, {1, 1}, 0},
    {"ellipse 16-bit classic", 2, PF_PixelFormat_ARGB64, RenderPath::Classic, 7, {1, 1}, 0},
    {"rectangle float smart half size", 3, PF_PixelFormat_ARGB128, RenderPath::Smart, 3, {1, 2}, 0},
    {"polygon 8-bit tiled", 4, PF_PixelFormat_ARGB32, RenderPath::Smart, 11, {1, 1}, 7},
    {"angular 16-bit smart", 5, PF_PixelFormat_ARGB64, RenderPath::Smart, 29, {1, 1}, 0},
};

constexpr int32_t kWidth = 40, kHeight = 26;

void StartSession(HostSession& s, EffectModule module) {
    s.layerWidth = kWidth;
    s.layerHeight = kHeight;
    InitSession(s, module);
    ASSERT_EQ(RunGlobalSetup(s), PF_Err_NONE);
    ASSERT_EQ(RunParamsSetup(s), PF_Err_NONE);
}

PF_Err RenderCase(HostSession& s, const FrameCase& c, World& out) {
    SetBusyParams(s, c.geometry);
    World input;
    MakeWorld(input, kWidth, kHeight, c.format);
    FillPattern(input);
    RenderRequest request;
    request.path = c.path;
    request.currentTime = c.currentTime;
    request.downsampleX = request.downsampleY = c.downsample;
    request.threads = 2; // the host's own workers inside each render
    return c.tileWidth ? RenderTiled(s, input, request, c.tileWidth, c.tileWidth, out)
                       : RenderFrame(s, input, request, out);
}

// The controls as the user sees them: every value the effect may change, and each control's
// enabled and hidden state.
std::string ControlsText(const HostSession& s) {
    std::string text;
    for (const StoredParam& p : s.store.params) {
        const PF_ParamDef& d = p.def;
        text += d.name;
        text += ParamEnabled(p) ? " on" : " off";
        text += p.hidden ? " hidden" : " shown";
        switch (d.param_type) {
        case PF_Param_POPUP: text += " " + std::to_string(d.u.pd.value); break;
        case PF_Param_CHECKBOX: text += " " + std::to_string(d.u.bd.value); break;
        case PF_Param_FLOAT_SLIDER: text += " " + std::to_string(d.u.fs_d.value); break;
        case PF_Param_ANGLE: text += " " + std::to_string(d.u.ad.value); break;
        case PF_Param_POINT: text += " " + std::to_string(d.u.td.x_value) + "," + std::to_string(d.u.td.y_value); break;
        case PF_Param_COLOR:
            text += " " + std::to_string(d.u.cd.value.alpha) + "," + std::to_string(d.u.cd.value.red) + "," +
                    std::to_string(d.u.cd.value.green) + "," + std::to_string(d.u.cd.value.blue);
            break;
        default: break;
        }
        text += "\n";
    }
    for (const std::string& m : s.messages) text += "message: " + m + "\n";
    return text;
}

// A user's action on the first frame's values, answered by the controls afterwards; the values,
// messages and out flags are put back, so every row starts from the same state in every round.
PF_Err UserAction(HostSession& s, std::string& answer, const std::function<PF_Err(HostSession&)>& act) {
    SetBusyParams(s, kFrames[0].geometry);
    const ParamStore before = s.store;
    const PF_OutFlags flags = s.outData.out_flags;
    s.messages.clear();
    const PF_Err err = act(s);
    answer = ControlsText(s);
    s.store = before;
    s.outData.out_flags = flags;
    s.messages.clear();
    return err;
}

PF_Err ChangePopupAsUser(HostSession& s, int32_t position, int32_t value) {
    PF_ParamDef v = s.store.params[static_cast<size_t>(position)].def;
    v.u.pd.value = value;
    return ChangeParamAsUser(s, position, v);
}

// What the command thread sends, one kind per row, each answering with a text that must be the
// same whenever it is sent. More kinds join the table as the effect answers more commands.
struct CommandKind {
    const char* name;
    std::function<PF_Err(HostSession&, std::string&)> send;
};

std::vector<CommandKind> CommandKinds() {
    return {
        {"about", [](HostSession& s, std::string& answer) { return RunAbout(s, answer); }},
        {"dynamic flags, still",
         [](HostSession& s, std::string& answer) {
             FindParam(s, "Rodaveda Speed")->u.fs_d.value = 0.0;
             const PF_Err err = RunQueryDynamicFlags(s);
             answer = std::to_string(s.outData.out_flags);
             return err;
         }},
        {"dynamic flags, moving",
         [](HostSession& s, std::string& answer) {
             FindParam(s, "Rodaveda Speed")->u.fs_d.value = 2.5;
             const PF_Err err = RunQueryDynamicFlags(s);
             answer = std::to_string(s.outData.out_flags);
             return err;
         }},
        {"user switches Coord Mode to Two Points",
         [](HostSession& s, std::string& answer) {
             return UserAction(s, answer, [](HostSession& h) {
                 h.store.params[rodaveda::PARAM_GEOMETRY].def.u.pd.value = 1; // Linear
                 h.store.params[rodaveda::PARAM_COORD_MODE].def.u.pd.value = 1;
                 return ChangePopupAsUser(h, rodaveda::PARAM_COORD_MODE, 2);
             });
         }},
        {"user switches Geometry to Ellipse",
         [](HostSession& s, std::string& answer) {
             return UserAction(s, answer, [](HostSession& h) { return ChangePopupAsUser(h, rodaveda::PARAM_GEOMETRY, 2); });
         }},
        {"user presses Swap Colors",
         [](HostSession& s, std::string& answer) {
             return UserAction(s, answer, [](HostSession& h) { return PressButtonAsUser(h, rodaveda::PARAM_SWAP); });
         }},
        {"controls updated, Rectangle",
         [](HostSession& s, std::string& answer) {
             return UserAction(s, answer, [](HostSession& h) {
                 h.store.params[rodaveda::PARAM_GEOMETRY].def.u.pd.value = 3;
                 return SendUpdateParamsUI(h);
             });
         }},
        {"guides drawn in the composition panel",
         [](HostSession& s, std::string& answer) {
             DrawingState drawing;
             PanelView view;
             view.kind = PanelKind::Composition;
             view.zoom = 0.5;
             view.layerRotationDegrees = 30.0;
             const DrawEventResult result = SendDrawEvent(s, view, 0, 30, drawing);
             // The display list as exact text: each call's kind, flags and coordinates.
             std::ostringstream text;
             text << std::hexfloat;
             for (const DisplayCall& c : drawing.displayList) {
                 text << (c.op == DisplayCall::Op::Stroke ? "stroke" : "vertex") << (c.closed ? " closed" : " open")
                      << (c.shadow ? " shadow" : "");
                 for (const auto& p : c.points) text << ' ' << p[0] << ',' << p[1];
                 if (c.op == DisplayCall::Op::FillVertex) text << ' ' << c.at.x << ',' << c.at.y;
                 text << '\n';
             }
             answer = text.str();
             // Guides, marker, arrowhead and two handles at the least; fewer would compare nothing.
             if (!result.handled || drawing.displayList.size() < 5) return PF_Err(PF_Err_INTERNAL_STRUCT_DAMAGED);
             return result.err;
         }},
        {"render", [](HostSession& s, std::string& answer) {
             World out;
             const PF_Err err = RenderCase(s, kFrames[0], out);
             answer.assign(reinterpret_cast<const char*>(out.storage.data()), out.storage.size());
             return err;
         }},
    };
}

TEST(ConcurrentSessions, FramesRenderedAtOnceEqualFramesRenderedAlone) {
    std::string error;
    EffectModule module = LoadEffectModule(RODAVEDA_NATIVE_MODULE, error);
    ASSERT_NE(module.effectMain, nullptr) << error;
    constexpr size_t kFrameCount = std::size(kFrames);

    std::vector<World> alone(kFrameCount);
    for (size_t i = 0; i < kFrameCount; ++i) {
        HostSession s;
        StartSession(s, module);
        ASSERT_EQ(RenderCase(s, kFrames[i], alone[i]), PF_Err_NONE) << kFrames[i].name;
    }
    const std::vector<CommandKind> commands = CommandKinds();
    std::vector<std::string> answersAlone(commands.size());
    {
        HostSession s;
        StartSession(s, module);
        for (size_t k = 0; k < commands.size(); ++k)
            ASSERT_EQ(commands[k].send(s, answersAlone[k]), PF_Err_NONE) << commands[k].name;
        // Each user's row must change what the user sees, or its comparison proves nothing.
        std::string untouched;
        ASSERT_EQ(UserAction(s, untouched, [](HostSession&) { return PF_Err(PF_Err_NONE); }), PF_Err_NONE);
        for (size_t k = 3; k < 7; ++k) EXPECT_NE(answersAlone[k], untouched) << commands[k].name;
    }
    ASSERT_NE(answersAlone[1], answersAlone[2]) << "the two flag queries must tell still from moving";

    // Every session is set up before any thread starts; the threads start together.
    constexpr int kRounds = 2;
    std::vector<HostSession> sessions(kFrameCount);
    for (HostSession& s : sessions) StartSession(s, module);
    HostSession commandSession;
    StartSession(commandSession, module);

    std::vector<std::vector<World>> together(kFrameCount, std::vector<World>(kRounds));
    std::vector<std::vector<PF_Err>> results(kFrameCount, std::vector<PF_Err>(kRounds, PF_Err_NONE));
    std::vector<std::string> mismatches;
    std::atomic<int> rendersLeft{static_cast<int>(kFrameCount)};
    std::latch start(static_cast<std::ptrdiff_t>(kFrameCount) + 1);

    std::vector<std::thread> threads;
    for (size_t i = 0; i < kFrameCount; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            for (int r = 0; r < kRounds; ++r) results[i][r] = RenderCase(sessions[i], kFrames[i], together[i][r]);
            rendersLeft.fetch_sub(1);
        });
    }
    // The command thread goes on until every render is done, at least one round of every kind.
    threads.emplace_back([&] {
        start.arrive_and_wait();
        bool once = false;
        while (!once || rendersLeft.load() > 0) {
            for (size_t k = 0; k < commands.size(); ++k) {
                std::string answer;
                const PF_Err err = commands[k].send(commandSession, answer);
                if (err != PF_Err_NONE || answer != answersAlone[k])
                    mismatches.push_back(std::string(commands[k].name) + " answered differently");
            }
            once = true;
        }
    });
    for (std::thread& t : threads) t.join();

    EXPECT_TRUE(mismatches.empty()) << mismatches.front();
    for (size_t i = 0; i < kFrameCount; ++i) {
        for (int r = 0; r < kRounds; ++r) {
            SCOPED_TRACE(std::string(kFrames[i].name) + ", round " + std::to_string(r));
            ASSERT_EQ(results[i][r], PF_Err_NONE);
            EXPECT_EQ(FirstDifference(together[i][r], alone[i]), "");
        }
    }
    for (const HostSession* s : {&sessions[0], &commandSession}) {
        EXPECT_EQ(s->paramsCheckedOut, 0);
        EXPECT_EQ(s->layersCheckedOut, 0);
        EXPECT_EQ(s->suitesHeld, 0);
        EXPECT_TRUE(s->projectHandles.empty()) << s->projectHandles.size() << " references not disposed";
    }
    UnloadEffectModule(module);
}

} // namespace
} // namespace render_test
