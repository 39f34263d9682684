// The brush database's console commands for development work: face texture
// settings by number, the relation dump, and the import of dumped Quorle
// brush lists as Qmx brushes.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Cobrist/BrushQmx.h"
#include "Cobrist/EditWRUndo.h"
#include "Cobrist/WorldExtent.h"
#include "Cobrist/ibrushrel.h"
#include "Cobrist/ieditwr.h"
#include "Cobrist/isolid.h"
#include "comtools/apis/cmdmap.h"
#include "comtools/apis/ipointer.h"
#include "quillon/appobj.h"
#include "quillon/log.h"

namespace {

// The data values of the three face texture commands.
enum eFaceTexSetting { kFaceTexTranslation = 0, kFaceTexRotation = 1, kFaceTexScale = 2 };

// A dumped Quorle brush is a box of eight vertices.
constexpr int kQuorleBrushVertices = 8;
// Every 25th imported brush is counted on the console.
constexpr int kImportProgressStep = 25;

// The face texture command of a data value, for its messages.
const char* FaceTexCommandName(int32_t data) {
    switch (data) {
    case kFaceTexRotation:
        return "hack_set_face_rot";
    case kFaceTexScale:
        return "hack_set_face_scale";
    default:
        return "hack_set_face_trans";
    }
}

// The message carries the arguments its command's format names.
bool HasArgs(const sCmdMsg* msg, unsigned count) { return msg->args.Size() >= count; }

void SetFaceTexCmd(sCmdMsg* msg) {
    const unsigned needed = msg->data == kFaceTexRotation ? 3 : 4;
    if (!HasArgs(msg, needed))
        return;
    cAutoIPtr<IEditorWR> wr(AppGetObj<IEditorWR>(IID_IEditorWR));
    if (wr == nullptr)
        return;
    // A brush that is missing or has no face texture settings is named, so
    // that a wrong ID does not pass for a texture set.
    const char* const name = FaceTexCommandName(msg->data);
    const int id = static_cast<int>(msg->args[0]);
    cAutoIPtr<IEditBrush> brush(wr->GetBrush(id, nullptr));
    if (brush == nullptr) {
        mprintf("%s: there is no brush %d.\n", name, id);
        return;
    }
    cAutoIPtr<ISolidBrush> solid(QueryInterfacePtr<ISolidBrush>(brush, IID_ISolidBrush));
    if (solid == nullptr) {
        mprintf("%s: brush %d is not a solid brush; only solid brushes have face texture settings.\n", name, id);
        return;
    }

    const cUndoAction action;
    const int face = static_cast<int>(msg->args[1]);
    sBrushMaterialAttribs attribs{};
    solid->GetFaceAttribs(face, &attribs);
    switch (msg->data) {
    case kFaceTexTranslation:
        attribs.translation.Set(static_cast<float>(msg->args[2]), static_cast<float>(msg->args[3]));
        break;
    case kFaceTexRotation:
        attribs.rotation = static_cast<float>(msg->args[2]);
        break;
    case kFaceTexScale:
        attribs.scale.Set(static_cast<float>(msg->args[2]), static_cast<float>(msg->args[3]));
        break;
    default:
        break;
    }
    solid->SetFaceAttribs(face, &attribs);
}

void SpewRelDBCmd(sCmdMsg*) {
    cAutoIPtr<IBrushRel> rel(AppGetObj<IBrushRel>(IID_IBrushRel));
    if (rel != nullptr)
        rel->Spew();
}

// --- the brush list ------------------------------------------------------------

struct sFileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using tFilePtr = std::unique_ptr<std::FILE, sFileCloser>;

// Reads the next word separated by white space (it grows only with what the
// file holds); false at the end of the file.
bool ReadToken(std::FILE* file, std::string* token) {
    token->clear();
    int c = std::fgetc(file);
    while (c != EOF && std::isspace(c))
        c = std::fgetc(file);
    while (c != EOF && !std::isspace(c)) {
        token->push_back(static_cast<char>(c));
        c = std::fgetc(file);
    }
    return !token->empty();
}

// Whether the parse ended at the end of the whole word: a word holding a NUL
// byte is no number, though the C library stops reading at the NUL.
bool ParsedWhole(const std::string& token, const char* end) { return end == token.c_str() + token.size(); }

bool ReadInt(std::FILE* file, int* value) {
    std::string token;
    if (!ReadToken(file, &token))
        return false;
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(token.c_str(), &end, 10);
    if (!ParsedWhole(token, end) || errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX)
        return false;
    *value = static_cast<int>(parsed);
    return true;
}

bool ReadFloat(std::FILE* file, float* value) {
    std::string token;
    if (!ReadToken(file, &token))
        return false;
    char* end = nullptr;
    const float parsed = std::strtof(token.c_str(), &end);
    if (!ParsedWhole(token, end) || !std::isfinite(parsed))
        return false;
    *value = parsed;
    return true;
}

// The vertices of a brush list, eight per brush, read in full before any
// brush is made: the count is only believed as far as the file bears it out,
// and a damaged list, or one with a brush outside the world, imports nothing.
bool ReadBrushList(std::FILE* file, std::vector<vec3f>* vertices) {
    int count = 0;
    if (!ReadInt(file, &count)) {
        mprintf("The brush list has no readable brush count; nothing imported.\n");
        return false;
    }
    if (count < 0) {
        mprintf("The brush list's brush count %d is negative; nothing imported.\n", count);
        return false;
    }
    for (int i = 0; i < count; ++i) {
        for (int j = 0; j < kQuorleBrushVertices; ++j) {
            vec3f v;
            if (!ReadFloat(file, &v.x) || !ReadFloat(file, &v.y) || !ReadFloat(file, &v.z)) {
                mprintf("The brush list has no readable vertex %d for brush %d of %d; nothing imported.\n", j, i,
                        count);
                return false;
            }
            if (!IsWithin(v, eWorldBound::kWorld)) {
                mprintf(
                    "Brush %d of the list has a vertex at (%g, %g, %g), outside the world (%s); nothing "
                    "imported.\n",
                    i, v.x, v.y, v.z, BoundText(eWorldBound::kWorld));
                return false;
            }
            vertices->push_back(v);
        }
    }
    return true;
}

void LoadBrushListCmd(sCmdMsg* msg) {
    cAutoIPtr<IEditorWR> wr(AppGetObj<IEditorWR>(IID_IEditorWR));
    if (wr == nullptr) {
        mprintf("no editor WR; can't import quorle brushes\n");
        return;
    }
    const char* fileName = HasArgs(msg, 1) ? static_cast<const char*>(msg->args[0]) : "";
    std::vector<vec3f> vertices;
    {
        // Text mode is the only mode here.
        tFilePtr file(std::fopen(fileName, "r"));
        if (file == nullptr) {
            mprintf("File open failed.\n");
            return;
        }
        if (!ReadBrushList(file.get(), &vertices))
            return;
    }

    const int count = static_cast<int>(vertices.size()) / kQuorleBrushVertices;
    cAutoIPtr<IIDManager> brushIDs(wr->GetBrushIDManager());
    const cUndoAction action;  // the whole import is one undo step
    for (int i = 0; i < count; ++i) {
        // Each brush is given its vertices before it is created, so that its
        // creation makes its cell and portals once, where it belongs, and no
        // geometry change follows.
        auto* qmx = new cQmxBrush;
        cAutoIPtr<IEditBrush> brush(qmx);
        // The configured start primitive must have a vertex for each one read.
        if (qmx->GetNumVertices() < kQuorleBrushVertices) {
            mprintf("New Qmx brushes start with %d vertices, %d are needed; import stopped.\n", qmx->GetNumVertices(),
                    kQuorleBrushVertices);
            return;
        }
        if (i % kImportProgressStep == 0)
            mprintf("%d\n", i);
        qmx->SetID(brushIDs->NewID());
        qmx->SetEditSpaceID(0);
        qmx->SetRawVertices(&vertices[static_cast<size_t>(i) * kQuorleBrushVertices], kQuorleBrushVertices);
        wr->CreateBrush(brush);
    }
    // The cell service names each cell and portal only at the most detailed
    // log level.
    LogInfo("Imported %d Qmx brushes from \"%s\".\n", count, fileName);
}

}  // namespace

const sCmd<tCmdHandler> gEditWRCmds[] = {
    {{"hack_load_quorle_brushes", nullptr, 0, "s", "Import a dumped Quorle brush list", 0, nullptr, kCmdFunction,
      nullptr},
     LoadBrushListCmd,
     nullptr},
    {{"hack_spew_rel_db", nullptr, 0, "", "Spew the Brush Relation DB", 0, nullptr, kCmdFunction, nullptr},
     SpewRelDBCmd,
     nullptr},
    {{"hack_set_face_trans", nullptr, kFaceTexTranslation, "iiff", "Set texture translation on a brush's face", 0,
      nullptr, kCmdFunction, nullptr},
     SetFaceTexCmd,
     nullptr},
    {{"hack_set_face_rot", nullptr, kFaceTexRotation, "iif", "Set texture rotation on a brush's face", 0, nullptr,
      kCmdFunction, nullptr},
     SetFaceTexCmd,
     nullptr},
    {{"hack_set_face_scale", nullptr, kFaceTexScale, "iiff", "Set texture scale on a brush's face", 0, nullptr,
      kCmdFunction, nullptr},
     SetFaceTexCmd,
     nullptr},
    {{nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, 0, nullptr}, nullptr, nullptr},
};

cGlobalCmdMap gEditWRCmdMap(gEditWRCmds);
cGlobalFuncCmdReceiver gEditWRCmdReceiver(&gEditWRCmdMap);
