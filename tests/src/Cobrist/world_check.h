// One check that everything the brush database derives from the primary
// brushes agrees with what those brushes imply, for tests that edit, load or
// replay a world and then want to know that nothing derived went stale:
//
// - meshes: every plain solid brush (in an edit space, valid) has a triangle
//   set for each face, filed under the face's visible material and the cube
//   of its first vertex, in a renderer mesh of its edit space that holds the
//   face's fan with the face's normal and texture coordinates; no other brush
//   has one (a brush is drawn by the type it takes itself for, which must be
//   the type its flags give), and the renderer worlds hold no surface or
//   object beyond those;
// - cells and portals: every cell of the cell service belongs to a Qmx brush
//   of edit space 0 and is bounded by its face planes, and every cell a Qmx
//   brush names is in the service, named by no other; Qmx brushes that share
//   volume are joined by one portal on their planes, others by none; the
//   renderer world of edit space 0 shows each Qmx brush that bounds a solid
//   once;
// - the spatial index: a search around each brush finds, once each and in ID
//   order, every brush of its space whose sphere meets its own, and nothing
//   that is not in the space;
// - ID managers: the brush, group, edit-space and cell IDs in use are exactly
//   those the world holds, and those of brushes that left it while something
//   (the undo history) may still hold them; no load is left open;
// - fragments and walls: every brush a subtraction may cut is drawn, through
//   its fragments, as exactly itself less the subtractions that overlap it,
//   as an independent double-precision clip of the same brushes gives it
//   (volume, containment, disjoint pieces); every fragment comes from one
//   live original; every hollow brush has one wall per face, the 0.25 slab
//   outside that face, and every wall a hollow owner;
// - relations: every entry names live brushes and has its mirror;
// - the group table: every group brush filed under its group ID, listing
//   exactly the brushes that carry that ID, and nothing else filed;
// - no notify lock held, no CSG run open, no brush left CSG-pending; no
//   critical message raised while the check reads the world.
//
// The check leaves the world as it found it: it creates no brush and sends
// no notification.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "Cobrist/ieditwr.h"

struct sWorldView;
class cWorldFaults;

// The parts of the check. A load takes fragments and walls as they were
// saved, so after loading damaged bytes their shapes and ties to the brushes
// they are made from need not agree with a fresh CSG run; the rest it keeps.
enum eWorldCheckParts : unsigned {
    // Meshes of the faces, cells and portals, the spatial index, the ID
    // managers, the relations table, the group table, locks; each solid
    // brush's type against its flags, no brush left CSG-pending.
    kWCP_Kept = 0x1,
    // Fragments and walls against the brushes they are made from.
    kWCP_SavedResults = 0x2,
    // No critical message while the world is read.
    kWCP_Silence = 0x4,
    // The renderer worlds hold no surface, object or triangle set beyond
    // those of the faces of the world's brushes.
    kWCP_NoSurplusMeshes = 0x8,
    kWCP_All = kWCP_Kept | kWCP_SavedResults | kWCP_Silence | kWCP_NoSurplusMeshes,
    // What must hold however damaged the bytes of a load that is taken.
    kWCP_AfterDamagedLoad = kWCP_All & ~kWCP_SavedResults,
};

class cWorldCheck {
public:
    // Starts following the world (borrowed; it must outlive the check): the
    // brushes that leave it, whose IDs the undo history may keep in use. Make
    // it before the edits it is to judge.
    explicit cWorldCheck(IEditorWR* wr);
    ~cWorldCheck();
    cWorldCheck(const cWorldCheck&) = delete;
    cWorldCheck& operator=(const cWorldCheck&) = delete;

    // "" when everything agrees; otherwise one line per difference found
    // (at most a few of each kind), each naming the brushes it concerns.
    std::string Check(unsigned parts = kWCP_All);

private:
    class cFollower;
    void CheckKept(const sWorldView& view, unsigned parts, cWorldFaults& faults);
    IEditorWR* m_pEditorWR;
    cFollower* m_pFollower;  // reference held; connected to the world
};

// The check of a world followed from nothing: every ID in use must belong to
// the world itself, and every cell of the cell service to one of its Qmx
// brushes.
std::string CheckWorld(IEditorWR* wr, unsigned parts = kWCP_All);
