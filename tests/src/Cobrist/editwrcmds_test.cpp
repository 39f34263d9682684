// The brush database's console commands, run through the command manager:
// face texture settings, the relation dump and the brush-list import.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "Cobrist/ibrushrel.h"
#include "Cobrist/iqmxbrush.h"
#include "Cobrist/isolid.h"
#include "Cobrist/ivbrush.h"
#include "cobrist_recorders.h"
#include "cobrist_world.h"
#include "comtools/apis/ipointer.h"
#include "cpptools/apis/vecinl.h"
#include "geomtest.h"
#include "qmx/conwr.h"
#include "quillon/cmdman.h"
#include "quillon/log.h"

namespace {

std::string Line(const char* command, int32_t brush, const char* rest) {
    return std::string(command) + " " + std::to_string(brush) + " " + rest;
}

bool SameAttribs(const sBrushMaterialAttribs& a, const sBrushMaterialAttribs& b) {
    return a.translation.x == b.translation.x && a.translation.y == b.translation.y && a.rotation == b.rotation &&
           a.scale.x == b.scale.x && a.scale.y == b.scale.y;
}

sBrushMaterialAttribs Attribs(float tu, float tv, float rotation, float su, float sv) {
    sBrushMaterialAttribs attribs{};
    attribs.translation.Set(tu, tv);
    attribs.rotation = rotation;
    attribs.scale.Set(su, sv);
    return attribs;
}

struct sFaceTexCase {
    const char* command;
    const char* arguments;  // after the brush ID
    sBrushMaterialAttribs expected;
};

class FaceTexCmdTest : public CobristWorldTest, public ::testing::WithParamInterface<sFaceTexCase> {
protected:
    void SetUp() override {
        CobristWorldTest::SetUp();
        m_pBrush = WR()->CreateBrush(kEBT_Solid, 0);
        ASSERT_NE(m_pBrush, nullptr);
        m_pSolid = QueryInterfacePtr<ISolidBrush>(m_pBrush, IID_ISolidBrush);
        const sBrushMaterialAttribs start = Attribs(1, 2, 0.5f, 3, 4);
        m_pSolid->SetFaceAttribs(3, &start);
        m_pSolid->GetFaceAttribs(2, &m_Face2);
    }
    void TearDown() override {
        m_pSolid->Release();
        m_pBrush->Release();
        CobristWorldTest::TearDown();
    }

    sBrushMaterialAttribs FaceAttribs(int face) {
        sBrushMaterialAttribs attribs{};
        m_pSolid->GetFaceAttribs(face, &attribs);
        return attribs;
    }

    IEditBrush* m_pBrush = nullptr;
    ISolidBrush* m_pSolid = nullptr;
    sBrushMaterialAttribs m_Face2{};
};

TEST_P(FaceTexCmdTest, SetsOnlyItsOwnAttributeOfThatFace) {
    const sFaceTexCase& c = GetParam();
    EXPECT_EQ(CmdExecute(Line(c.command, m_pBrush->GetID(), c.arguments).c_str()), 0);
    EXPECT_TRUE(SameAttribs(FaceAttribs(3), c.expected));
    EXPECT_TRUE(SameAttribs(FaceAttribs(2), m_Face2));
}

INSTANTIATE_TEST_SUITE_P(Commands, FaceTexCmdTest,
                         ::testing::Values(sFaceTexCase{"hack_set_face_trans", "3 0.25 -2",
                                                        Attribs(0.25f, -2, 0.5f, 3, 4)},
                                           sFaceTexCase{"hack_set_face_rot", "3 1.5", Attribs(1, 2, 1.5f, 3, 4)},
                                           sFaceTexCase{"hack_set_face_scale", "3 2 8", Attribs(1, 2, 0.5f, 2, 8)}));

using FaceTexCmdOtherTest = CobristWorldTest;

TEST_F(FaceTexCmdOtherTest, ABrushThatIsNotSolidOrDoesNotExistIsNamedAndLeftAlone) {
    cAutoIPtr<IEditBrush> qmx(WR()->CreateBrush(kEBT_Qmx, 0));
    cConsoleCapture console;
    EXPECT_EQ(CmdExecute(Line("hack_set_face_scale", qmx->GetID(), "0 2 2").c_str()), 0);
    EXPECT_EQ(console.Text(), "hack_set_face_scale: brush " + std::to_string(qmx->GetID()) +
                                  " is not a solid brush; only solid brushes have face texture settings.\n");
    console.Clear();
    EXPECT_EQ(CmdExecute("hack_set_face_rot 999 0 1"), 0);
    EXPECT_EQ(console.Text(), "hack_set_face_rot: there is no brush 999.\n");
}

using SpewRelDBCmdTest = CobristWorldTest;

TEST_F(SpewRelDBCmdTest, LogsTheRelationTable) {
    cAutoIPtr<IEditBrush> a(WR()->CreateBrush(kEBT_Solid, 0));
    cAutoIPtr<IEditBrush> b(WR()->CreateBrush(kEBT_Solid, 0));
    cAutoIPtr<IBrushRel> rel(AppGetObj<IBrushRel>(IID_IBrushRel));
    rel->CreateRelation(kBrushRel_AppliesTo, a, b);

    const int wasEnabled = g_fLogEnabled;
    g_fLogEnabled = 1;
    cConsoleCapture log(cConsoleCapture::kLog);
    EXPECT_EQ(CmdExecute("hack_spew_rel_db"), 0);
    g_fLogEnabled = wasEnabled;
    EXPECT_NE(log.Text().find("From Brush " + std::to_string(a->GetID())), std::string::npos) << log.Text();
}

// The start box's corners, in its own vertex order.
const vec3f kBoxCorners[8] = {{-1, -1, 1},  {-1, 1, 1},  {1, 1, 1},  {1, -1, 1},
                              {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}};

// Where brush i of a written list lies: boxes 1000 units from the origin in
// directions spread over the sphere, none overlapping another.
vec3f Corner(int brush, int j) {
    constexpr int kSpread = 60;
    const double y = 1.0 - 2.0 * (brush + 0.5) / kSpread;
    const double ring = std::sqrt(1.0 - y * y);
    const double turn = brush * 2.399963229728653;  // the golden angle
    const vec3f place(static_cast<float>(std::round(1000.0 * ring * std::cos(turn))),
                      static_cast<float>(std::round(1000.0 * y)),
                      static_cast<float>(std::round(1000.0 * ring * std::sin(turn))));
    return kBoxCorners[j] + place;
}

std::string BrushList(int count, int written) {
    std::ostringstream text;
    text << count << "\n";
    for (int i = 0; i < written; ++i) {
        for (int j = 0; j < 8; ++j)
            text << Corner(i, j).x << " " << Corner(i, j).y << " " << Corner(i, j).z << "\n";
    }
    return text.str();
}

class ImportCmdTest : public CobristWorldTest {
protected:
    // A list file whose name has a space, which the text argument keeps; one
    // per process, since tests run side by side.
    std::string WriteList(const std::string& content) {
        const std::string path = ::testing::TempDir() + "quorle list " + std::to_string(::getpid()) + ".txt";
        std::ofstream(path) << content;
        m_Files.push_back(path);
        return path;
    }
    void TearDown() override {
        for (const std::string& path : m_Files)
            std::remove(path.c_str());
        CobristWorldTest::TearDown();
    }

    // The Qmx brushes of edit space 0, ascending by ID; the caller releases.
    std::vector<IEditBrush*> QmxBrushes() {
        std::vector<IEditBrush*> out;
        for (IEditBrush* brush = Space(0)->GetFirstBrush(kEBT_Qmx, -1, 0); brush != nullptr;) {
            out.push_back(brush);
            brush->AddRef();
            brush = Space(0)->GetNextBrush(brush, kEBT_Qmx, -1, 0);
        }
        return out;
    }
    size_t NumQmxBrushes() {
        std::vector<IEditBrush*> brushes = QmxBrushes();
        for (IEditBrush* brush : brushes)
            brush->Release();
        return brushes.size();
    }

    std::string Import(const std::string& path) {
        cConsoleCapture console;
        EXPECT_EQ(CmdExecute(("hack_load_quorle_brushes " + path).c_str()), 0);
        return console.Text();
    }

    std::vector<std::string> m_Files;
};

TEST_F(ImportCmdTest, EveryBrushBecomesAQmxBrushInSpace0WithTheVerticesRead) {
    const std::string console = Import(WriteList(BrushList(60, 60)));
    EXPECT_EQ(console, "0\n25\n50\n");

    std::vector<IEditBrush*> brushes = QmxBrushes();
    ASSERT_EQ(brushes.size(), 60u);
    for (size_t i = 0; i < brushes.size(); ++i) {
        EXPECT_EQ(brushes[i]->GetEditSpaceID(), 0);
        cAutoIPtr<IEditVertexBrush> vertices(QueryInterfacePtr<IEditVertexBrush>(brushes[i], IID_IEditVertexBrush));
        for (int j = 0; j < 8; ++j) {
            const vec3f& v = vertices->GetVertex(j);
            const vec3f expected = Corner(static_cast<int>(i), j);
            EXPECT_TRUE(v.x == expected.x && v.y == expected.y && v.z == expected.z)
                << "brush " << i << " vertex " << j;
        }
        EXPECT_EQ(brushes[i]->GetFlags() & kBF_InvalidGeom, 0);
        brushes[i]->Release();
    }
}

// An imported brush is given its vertices before it is created: its
// creation is all that anyone hears of it.
TEST_F(ImportCmdTest, AnImportedBrushIsCreatedWithItsVertices) {
    cEventLog log;
    auto* sink = new cRecordingSink("s", &log);
    WR()->Connect(sink);
    Import(WriteList(BrushList(1, 1)));
    WR()->Disconnect(sink);
    sink->Release();

    std::vector<IEditBrush*> brushes = QmxBrushes();
    ASSERT_EQ(brushes.size(), 1u);
    const int32_t id = brushes[0]->GetID();
    brushes[0]->Release();
    auto e = [id](int32_t bits) { return cEventLog::Entry("sink:s", id, bits); };
    EXPECT_EQ(log.Entries(), (std::vector<std::string>{e(kBM_PreCreate), e(kBM_MajorGeom), e(kBM_Create)}));
}

// However many characters a number is written with, it is read.
TEST_F(ImportCmdTest, ANumberOfManyCharactersIsRead) {
    const std::string longZero = "0." + std::string(200, '0');
    std::string list = "1\n" + longZero + "1 " + std::string(100, '0') + "2 3";
    for (int j = 1; j < 8; ++j)
        list += " 0 0 0";
    Import(WriteList(list + "\n"));
    std::vector<IEditBrush*> brushes = QmxBrushes();
    ASSERT_EQ(brushes.size(), 1u);
    cAutoIPtr<IEditVertexBrush> vertices(QueryInterfacePtr<IEditVertexBrush>(brushes[0], IID_IEditVertexBrush));
    EXPECT_EQ(vertices->GetVertex(0).y, 2.0f);
    EXPECT_EQ(vertices->GetVertex(0).z, 3.0f);
    brushes[0]->Release();
}

TEST_F(ImportCmdTest, ACountOfZeroImportsNothing) {
    EXPECT_EQ(Import(WriteList("0\n")), "");
    EXPECT_EQ(NumQmxBrushes(), 0u);
}

TEST_F(ImportCmdTest, AFileThatCannotBeOpenedIsReported) {
    EXPECT_EQ(Import(::testing::TempDir() + "no such quorle list.txt"), "File open failed.\n");
}

// A damaged list imports nothing, says what is wrong and leaves the world
// as it was.
struct sDamagedList {
    const char* name;
    std::string content;
    const char* message;
};

class ImportDamagedTest : public ImportCmdTest, public ::testing::WithParamInterface<sDamagedList> {};

TEST_P(ImportDamagedTest, ImportsNothingAndSaysWhy) {
    cAutoIPtr<IEditBrush> existing(WR()->CreateBrush(kEBT_Qmx, 0));
    const std::string console = Import(WriteList(GetParam().content));
    EXPECT_NE(console.find(GetParam().message), std::string::npos) << console;
    EXPECT_EQ(NumQmxBrushes(), 1u);
}

std::string WithVertexText(const std::string& text) {
    std::string list = BrushList(1, 1);
    return list.substr(0, list.find('\n') + 1) + text + "\n" + list.substr(list.find('\n') + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ImportDamagedTest,
    ::testing::Values(sDamagedList{"Empty", "", "no readable brush count"},
                      sDamagedList{"CountNotANumber", "abc\n", "no readable brush count"},
                      sDamagedList{"CountTooLarge", "99999999999\n", "no readable brush count"},
                      sDamagedList{"CountNegative", "-3\n", "brush count -3 is negative"},
                      sDamagedList{"CountBeyondTheData", BrushList(1000000, 1),
                                   "no readable vertex 0 for brush 1 of 1000000"},
                      sDamagedList{"VertexNotANumber", "1\n1 2 3\n4 x 6\n", "no readable vertex 1 for brush 0 of 1"},
                      sDamagedList{"VertexNotFinite", WithVertexText("nan 0 0").replace(0, 1, "2"),
                                   "no readable vertex 0 for brush 0 of 2"},
                      sDamagedList{"VertexCutShort", BrushList(1, 1).substr(0, BrushList(1, 1).rfind(' ')),
                                   "no readable vertex 7 for brush 0 of 1"},
                      sDamagedList{"VertexWithANulByte",
                                   WithVertexText(std::string("\0"
                                                              "5 0 0",
                                                              6))
                                       .replace(0, 1, "2"),
                                   "no readable vertex 0 for brush 0 of 2"},
                      sDamagedList{"VertexOutsideTheWorld", WithVertexText("0 0 4000.5").replace(0, 1, "2"),
                                   "Brush 0 of the list has a vertex at (0, 0, 4000.5), outside the world (|x| and "
                                   "|y| at most 8000, |z| at most 4000); nothing imported."},
                      sDamagedList{"CountWithANulByte",
                                   std::string("1\0"
                                               "9\n",
                                               4) +
                                       BrushList(1, 1).substr(2),
                                   "no readable brush count"}),
    [](const ::testing::TestParamInfo<sDamagedList>& info) { return info.param.name; });

TEST_F(ImportCmdTest, AStartPrimitiveWithFewerThanEightVerticesStopsTheImport) {
    cConfigKeys keys;
    keys.SetKey("solid_create_mode", 1);  // the wedge: 6 vertices
    const std::string console = Import(WriteList(BrushList(2, 2)));
    EXPECT_NE(console.find("New Qmx brushes start with 6 vertices, 8 are needed"), std::string::npos) << console;
    EXPECT_EQ(NumQmxBrushes(), 0u);
}

// A small level of axis-aligned boxes, by their lowest and highest corners.
struct sBox {
    vec3f lo, hi;
};

// The list of the boxes, each with its corners in the start box's order.
std::string BoxList(const std::vector<sBox>& boxes) {
    std::ostringstream text;
    text << boxes.size() << "\n";
    for (const sBox& box : boxes) {
        for (const vec3f& corner : kBoxCorners) {
            for (int k = 0; k < 3; ++k)
                text << (corner[k] < 0 ? box.lo[k] : box.hi[k]) << " ";
            text << "\n";
        }
    }
    return text.str();
}

// The planes of a portal are those of the box that two boxes share:
// normal and distance, in any order.
std::vector<std::pair<vec3f, float>> SharedBoxPlanes(const sBox& a, const sBox& b) {
    std::vector<std::pair<vec3f, float>> planes;
    for (int k = 0; k < 3; ++k) {
        vec3f normal;
        normal[k] = 1.0f;
        planes.emplace_back(normal, std::min(a.hi[k], b.hi[k]));
        planes.emplace_back(-normal, -std::max(a.lo[k], b.lo[k]));
    }
    return planes;
}

// Each plane of `expected` is one of `actual`, up to the rounding of the
// clips that made the portal, and there are as many of each.
bool SamePlaneSets(const std::vector<std::pair<vec3f, float>>& actual,
                   const std::vector<std::pair<vec3f, float>>& expected) {
    auto near = [](const std::pair<vec3f, float>& a, const std::pair<vec3f, float>& b) {
        return Dist(a.first, b.first) < 1e-5f && std::fabs(a.second - b.second) < 1e-4f;
    };
    return actual.size() == expected.size() &&
           std::all_of(expected.begin(), expected.end(), [&](const std::pair<vec3f, float>& plane) {
               return std::any_of(actual.begin(), actual.end(),
                                  [&](const std::pair<vec3f, float>& other) { return near(plane, other); });
           });
}

// A room corner with a corridor and a beam: overlapping boxes are joined by
// a portal from the later brush's cell to the earlier one's; boxes that only
// touch, and boxes whose bounding spheres meet while the boxes lie apart, are
// not; every brush has a cell.
TEST_F(ImportCmdTest, ALevelGetsACellPerBoxAndAPortalPerOverlappingPair) {
    const std::vector<sBox> level = {
        {{0, 0, 0}, {8, 8, 1}},              // 0 floor
        {{0, 0, 0.5f}, {1, 8, 4.5f}},        // 1 west wall, on the floor
        {{1, 0, 0.5f}, {7, 1, 4.5f}},        // 2 south wall, on the floor, touching the west wall
        {{0, 0, 4}, {8, 8, 5}},              // 3 ceiling, on both walls
        {{9, 0, 0}, {29, 0.5f, 0.5f}},       // 4 a beam whose sphere reaches the floor's
        {{7, 0, 0}, {10, 2, 1}},             // 5 corridor floor, on the floor and the beam, touching the south wall
        {{100, 100, 100}, {101, 101, 101}},  // 6 alone
    };
    // (later, earlier), in the order the portals are made.
    const std::vector<std::pair<int, int>> joined = {{1, 0}, {2, 0}, {3, 1}, {3, 2}, {5, 0}, {5, 4}};

    Import(WriteList(BoxList(level)));

    std::vector<IEditBrush*> brushes = QmxBrushes();
    ASSERT_EQ(brushes.size(), level.size());
    std::map<int32_t, int> brushOfCell;
    for (size_t i = 0; i < brushes.size(); ++i) {
        cAutoIPtr<IQmxBrush> qmx(QueryInterfacePtr<IQmxBrush>(brushes[i], IID_IQmxBrush));
        int32_t cell = -1;
        EXPECT_EQ(qmx->GetCellID(&cell), S_OK) << "brush " << i;
        brushOfCell[cell] = static_cast<int>(i);
        brushes[i]->Release();
    }
    cAutoIPtr<IConWR> cells(AppGetObj<IConWR>(IID_IConWR));
    EXPECT_EQ(cells->GetNumCells(), static_cast<int32_t>(level.size()));
    std::vector<std::pair<int, int>> portals;
    for (int32_t i = 0; i < cells->GetNumPortals(); ++i) {
        IConPortal* portal = cells->AccessPortal(i);
        const std::pair<int, int> pair(brushOfCell.at(portal->GetCellID(0)), brushOfCell.at(portal->GetCellID(1)));
        portals.push_back(pair);
        std::vector<std::pair<vec3f, float>> planes;
        for (int32_t k = 0; k < portal->GetNumPlanes(); ++k)
            planes.emplace_back(portal->GetPlane(k)->normal, portal->GetPlane(k)->d);
        EXPECT_TRUE(SamePlaneSets(planes, SharedBoxPlanes(level[pair.first], level[pair.second])))
            << "portal " << pair.first << " - " << pair.second;
    }
    EXPECT_EQ(portals, joined);
}

// A box whose corners meet, or lie in one plane, bounds no cell: its brush is
// imported as invalid geometry, without a cell or a portal, and the boxes
// around it are not disturbed.
TEST_F(ImportCmdTest, ABoxWithoutVolumeIsImportedInvalidWithoutACell) {
    const std::vector<sBox> level = {
        {{0, 0, 0}, {4, 4, 4}},  // a room
        {{1, 1, 1}, {1, 1, 1}},  // every corner the same, inside it
        {{2, 0, 0}, {2, 4, 4}},  // flat, across it
        {{3, 1, 1}, {5, 3, 3}},  // a box reaching out of it
    };
    Import(WriteList(BoxList(level)));
    cAutoIPtr<IConWR> cells(AppGetObj<IConWR>(IID_IConWR));
    std::vector<IEditBrush*> brushes = QmxBrushes();
    ASSERT_EQ(brushes.size(), level.size());
    for (size_t i = 0; i < brushes.size(); ++i) {
        const bool degenerate = i == 1 || i == 2;
        EXPECT_EQ((brushes[i]->GetFlags() & kBF_InvalidGeom) != 0, degenerate) << "brush " << i;
        cAutoIPtr<IQmxBrush> qmx(QueryInterfacePtr<IQmxBrush>(brushes[i], IID_IQmxBrush));
        int32_t id = -1;
        EXPECT_EQ(SUCCEEDED(qmx->GetCellID(&id)), !degenerate) << "brush " << i;
        if (!degenerate) {
            cAutoIPtr<IConCell> cell(cells->GetCell(id));
            ASSERT_NE(cell, nullptr) << "brush " << i;
            EXPECT_EQ(cell->GetNumPlanes(), 6) << "brush " << i;
        }
        brushes[i]->Release();
    }
    EXPECT_EQ(cells->GetNumCells(), 2);
    EXPECT_EQ(cells->GetNumPortals(), 1);
}

// An import logs one line at the usual level; each cell and portal the cell
// service is given is a line of the most detailed level alone.
TEST_F(ImportCmdTest, AnImportLogsOneLineAndItsCellsAndPortalsOnlyAtTheMostDetailedLevel) {
    struct sCase {
        int level;
        float x;  // the two boxes of each case lie apart from the others'
        size_t cellLines, portalLines;
    };
    const int saved = cLogChannel::gm_Channels[0].m_Level;
    for (const sCase& c : {sCase{1, 0.0f, 0, 0}, sCase{0, 100.0f, 2, 1}}) {
        const std::vector<sBox> overlapping = {{{c.x, 0, 0}, {c.x + 8, 8, 1}}, {{c.x, 0, 0.5f}, {c.x + 1, 8, 4.5f}}};
        cLogChannel::gm_Channels[0].m_Level = c.level;
        cConsoleCapture log(cConsoleCapture::kLog);
        const std::string path = WriteList(BoxList(overlapping));
        Import(path);
        cLogChannel::gm_Channels[0].m_Level = saved;
        const std::string text = log.Text();
        const auto count = [&](const std::string& what) {
            size_t n = 0;
            for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
                ++n;
            return n;
        };
        EXPECT_EQ(count("Imported 2 Qmx brushes from \"" + path + "\"."), 1u) << text;
        EXPECT_EQ(count("Cell "), c.cellLines) << text;
        EXPECT_EQ(count("Portal between cells "), c.portalLines) << text;
        EXPECT_EQ(count("\n"), 1 + c.cellLines + c.portalLines) << text;
    }
}

TEST(ImportCmdNoWorldTest, WithoutAWorldRepresentationItSaysSo) {
    cConsoleCapture console;
    EXPECT_EQ(CmdExecute("hack_load_quorle_brushes any.txt"), 0);
    EXPECT_EQ(console.Text(), "no editor WR; can't import quorle brushes\n");
}

}  // namespace
