#include "Cobrist/VBrushConv.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "Cobrist/BrushPoly.h"
#include "Cobrist/BrushRecord.h"
#include "Cobrist/EditSpace.h"
#include "Cobrist/EditWR.h"
#include "Cobrist/ExactArith.h"
#include "Cobrist/VBrushPrim.h"
#include "Cobrist/WorldExtent.h"
#include "Cobrist/ieditwr.h"
#include "Cobrist/iedspace.h"
#include "comtools/apis/ipointer.h"
#include "cpptools/apis/vecinl.h"
#include "editor/undo.h"
#include "quillon/critmsg.h"

namespace {

// Brushes made by the CSG update, hollow walls, their baked copies and group
// members never snap.
constexpr int32_t kNoSnapFlags = kBF_SubResult | kBF_HollowResult | kBF_Grouped | kBF_Unsnapped;
constexpr int32_t kRecalculateBits = kBM_PreCreate | kBM_Geometry | kBM_Create;
// How far a vertex may lie off its face's plane, or in front of any face's
// plane, in a valid brush.
constexpr double kPlaneTolerance = 0.05;
// The largest float not above kPlaneTolerance: a float exceeds it exactly
// when the float, taken to double precision, exceeds kPlaneTolerance.
constexpr float kPlaneToleranceBelow = 0x1.999998p-5f;
static_assert(static_cast<double>(kPlaneToleranceBelow) <= kPlaneTolerance &&
              static_cast<double>(0x1.99999ap-5f) > kPlaneTolerance);
// A face's normal is a unit vector to within this (on its square).
constexpr float kUnitNormalTolerance = 1e-3f;
// Face normals span space when the sine of the angle between two of them,
// and the cosine of the angle of a third to the plane of those, exceed this.
constexpr float kSpanTolerance = 1e-3f;

// Four floats that arithmetic takes lane by lane, each lane rounded as a
// float alone: the measures of one plane against four vertices at a time.
typedef float tFourFloats __attribute__((vector_size(16)));
typedef int32_t tFourInts __attribute__((vector_size(16)));

tFourFloats FourOf(float f) { return tFourFloats{f, f, f, f}; }

struct sFourVertices {
    tFourFloats x, y, z;
};

// x / g in double precision, as `quotient`, rounded to the nearest step of g.
float SnapQuotient(double quotient, float g) { return static_cast<float>(FloorOf(quotient + 0.5) * g); }

// The edges of the faces, each with the vertex that begins its adjacency
// list: finds the edge of two vertices in the few edges that meet at one of
// them. The lists are kept from brush to brush.
class cEdgeFinder {
public:
    // Starts empty, for vertex indices below `count`.
    void Reset(unsigned count) {
        m_Head.Resize(count);
        for (unsigned v = 0; v < count; ++v)
            m_Head[v] = -1;
        m_Next.Clear();
        m_Edges.Clear();
    }
    // The index of the edge {a, b}, or -1.
    int Find(int a, int b) const {
        const int lo = std::min(a, b), hi = std::max(a, b);
        if (lo < 0 || static_cast<unsigned>(hi) >= m_Head.Size())
            return -1;
        for (int e = m_Head[static_cast<unsigned>(lo)]; e >= 0; e = m_Next[static_cast<unsigned>(e)])
            if (std::max(m_Edges[static_cast<unsigned>(e)].a, m_Edges[static_cast<unsigned>(e)].b) == hi)
                return e;
        return -1;
    }
    // Adds the edge, as given, when it is new; its index either way.
    int Add(const sBrushEdge& edge) {
        const int found = Find(edge.a, edge.b);
        if (found >= 0)
            return found;
        const int lo = std::min(edge.a, edge.b);
        const int index = static_cast<int>(m_Edges.Append(edge));
        const bool listed = lo >= 0 && static_cast<unsigned>(std::max(edge.a, edge.b)) < m_Head.Size();
        m_Next.Append(listed ? m_Head[static_cast<unsigned>(lo)] : -1);
        if (listed)
            m_Head[static_cast<unsigned>(lo)] = index;
        return index;
    }
    unsigned NumEdges() const { return m_Edges.Size(); }
    const sBrushEdge& Edge(unsigned e) const { return m_Edges[e]; }

private:
    cReusedList<int> m_Head, m_Next;
    cReusedList<sBrushEdge> m_Edges;
};

cEdgeFinder& EdgeFinder() {
    static cEdgeFinder finder;
    return finder;
}

// A vertex list read by the indices of face loops: straight from memory,
// and through the list's own look-up, which reports it, for an index past
// its end.
class cLoopVertices {
public:
    explicit cLoopVertices(const cDynClassArray<vec3f>& list)
        : m_List(list), m_Data(list.AsPointer()), m_Count(list.Size()) {}
    const vec3f& operator()(int index) const {
        return static_cast<unsigned>(index) < m_Count ? m_Data[index] : m_List[index];
    }

private:
    const cDynClassArray<vec3f>& m_List;
    const vec3f* m_Data;
    unsigned m_Count;
};

// The largest vertex index of the loops, plus one.
unsigned IndexBound(const cDynClassArray<sBrushFace>& faces) {
    int bound = 0;
    const sBrushFace* face = faces.AsPointer();
    for (unsigned i = 0; i < faces.Size(); ++i) {
        const int* loop = face[i].loop.AsPointer();
        for (unsigned j = 0; j < face[i].loop.Size(); ++j)
            bound = std::max(bound, loop[j] + 1);
    }
    return static_cast<unsigned>(bound);
}

// The edges of the loops, each side once in the order of its first use and
// as that side runs, for vertex indices in [0, 64). Each side, a directed
// edge, marks its entry of a table of starts by ends, so that an edge was met
// before when a side either way along it was; the table is cleared again
// through the edges listed, which cover every mark. `closed` is IsClosed's
// answer: no side may come twice, and every side's reverse must be there with
// no side joining a vertex to itself, which is twice as many sides as edges
// (an edge has at most its two ways, and one from a vertex to itself only
// one). False, with nothing listed, when an index lies outside [0, 64) (the
// edge finder lists such sides as they come). Kept out of line: taken into
// its callers, its loop ran slower in an edit's derivation (clipping a brush
// 7% slower side by side).
[[gnu::noinline]] bool ListEdgesBelow64(const cDynClassArray<sBrushFace>& faces, cReusedList<sBrushEdge>& edges,
                                        bool& closed) {
    static uint8_t marked[64][64];  // all clear between calls
    const sBrushFace* face = faces.AsPointer();
    unsigned sides = 0;
    for (unsigned i = 0; i < faces.Size(); ++i)
        sides += face[i].loop.Size();
    edges.Resize(sides);
    sBrushEdge* out = edges.Data();
    unsigned listed = 0;
    unsigned twice = 0;
    const auto clear = [&] {
        for (unsigned e = 0; e < listed; ++e) {
            marked[out[e].a][out[e].b] = 0;
            marked[out[e].b][out[e].a] = 0;
        }
    };
    for (unsigned i = 0; i < faces.Size(); ++i) {
        const int* loop = face[i].loop.AsPointer();
        const unsigned n = face[i].loop.Size();
        for (unsigned j = 0; j < n; ++j) {
            const unsigned a = static_cast<unsigned>(loop[j]), b = static_cast<unsigned>(loop[j + 1 < n ? j + 1 : 0]);
            if ((a | b) >= 64) {
                clear();
                edges.Clear();
                return false;
            }
            // Written at the next place, which only a new edge keeps; there
            // is a place for every side.
            out[listed] = sBrushEdge{static_cast<int>(a), static_cast<int>(b)};
            const unsigned met = marked[a][b] | marked[b][a];
            twice |= marked[a][b];
            marked[a][b] = 1;
            listed += met ^ 1u;
        }
    }
    clear();
    edges.Resize(listed);
    closed = twice == 0 && sides == 2 * listed;
    return true;
}

// IsClosed for vertex indices below 64. An index below 0 names no vertex: no
// edge of a solid.
bool IsClosedBelow64(const cDynClassArray<sBrushFace>& faces) {
    static cReusedList<sBrushEdge> edges;
    bool closed = false;
    return ListEdgesBelow64(faces, edges, closed) && closed;
}

// True when the faces close a solid: every edge is used once in each
// direction, and no edge joins a vertex to itself.
bool IsClosed(const cDynClassArray<sBrushFace>& faces) {
    const unsigned bound = IndexBound(faces);
    if (bound <= 64)
        return IsClosedBelow64(faces);
    cEdgeFinder& finder = EdgeFinder();
    finder.Reset(bound);
    // Uses of each edge along the direction of its first use and against it.
    static cReusedList<int> along, against;
    along.Clear();
    against.Clear();
    for (unsigned i = 0; i < faces.Size(); ++i) {
        const cDynArray<int>& loop = faces[i].loop;
        for (unsigned j = 0; j < loop.Size(); ++j) {
            const sBrushEdge side{loop[j], loop[(j + 1) % loop.Size()]};
            if (side.a == side.b)
                return false;
            const unsigned edge = static_cast<unsigned>(finder.Add(side));
            if (edge == along.Size()) {
                along.Append(0);
                against.Append(0);
            }
            ++(finder.Edge(edge).a == side.a ? along[edge] : against[edge]);
        }
    }
    for (unsigned e = 0; e < along.Size(); ++e)
        if (along[e] != 1 || against[e] != 1)
            return false;
    return true;
}

// Lists the edges of the loops into `edges`, each once, in the order of
// their first use and as that side runs; whether the loops close a solid.
bool ListEdges(const cDynClassArray<sBrushFace>& faces, cReusedList<sBrushEdge>& edges) {
    bool closed = false;
    if (ListEdgesBelow64(faces, edges, closed))
        return closed;
    cEdgeFinder& finder = EdgeFinder();
    finder.Reset(IndexBound(faces));
    for (unsigned i = 0; i < faces.Size(); ++i) {
        const cDynArray<int>& loop = faces[i].loop;
        const unsigned n = loop.Size();
        for (unsigned j = 0; j < n; ++j)
            finder.Add(sBrushEdge{loop[j], loop[j + 1 < n ? j + 1 : 0]});
    }
    edges.Resize(finder.NumEdges());
    for (unsigned e = 0; e < finder.NumEdges(); ++e)
        edges[e] = finder.Edge(e);
    return IsClosed(faces);
}

// The edges of the loops last listed, and whether they close a solid, with
// those loops: the edges follow from the loops alone, and the brushes of a
// load come in rows made from one shape (boxes, say), whose loops are the
// same index for index, so that a brush whose loops are those of the brush
// before takes the edges listed for it.
class cLoopEdges {
public:
    // Whether the loops are those last listed.
    bool Lists(const cDynClassArray<sBrushFace>& faces) const {
        const unsigned nf = faces.Size();
        if (nf != m_Sizes.Size())
            return false;
        const sBrushFace* face = faces.AsPointer();
        const unsigned* size = m_Sizes.Data();
        const int* kept = m_Indices.Data();
        for (unsigned i = 0; i < nf; ++i) {
            const unsigned n = face[i].loop.Size();
            if (n != size[i])
                return false;
            const int* loop = face[i].loop.AsPointer();
            for (unsigned j = 0; j < n; ++j)
                if (loop[j] != kept[j])
                    return false;
            kept += n;
        }
        return true;
    }
    // Lists the edges of the loops, and keeps the loops.
    void List(const cDynClassArray<sBrushFace>& faces) {
        const sBrushFace* face = faces.AsPointer();
        const unsigned nf = faces.Size();
        m_Sizes.Resize(nf);
        m_Indices.Clear();
        for (unsigned i = 0; i < nf; ++i) {
            const unsigned n = face[i].loop.Size();
            m_Sizes[i] = n;
            const unsigned first = m_Indices.Size();
            m_Indices.Resize(first + n);
            std::copy(face[i].loop.AsPointer(), face[i].loop.AsPointer() + n, m_Indices.Data() + first);
        }
        m_Closed = ListEdges(faces, m_Edges);
    }
    const cReusedList<sBrushEdge>& Edges() const { return m_Edges; }
    bool Closed() const { return m_Closed; }

private:
    // The loops' sizes, and their indices one loop after the other.
    cReusedList<unsigned> m_Sizes;
    cReusedList<int> m_Indices;
    cReusedList<sBrushEdge> m_Edges;
    bool m_Closed = false;
};

// True when there are faces but they bound no solid: they leave it open, a
// face has no plane (it has collapsed into a line or a point, as snapping
// can make a face whose vertices meet), or what they enclose is flat. A
// brush without faces is empty, not degenerate, and a face not yet given
// vertices is passed over.
// `closed` is IsClosed(faces).
bool IsDegenerateGivenClosure(const cDynClassArray<vec3f>& v, const cDynClassArray<sBrushFace>& faces, bool closed) {
    if (faces.Size() == 0)
        return false;
    if (!closed || v.Size() == 0)
        return true;
    // Closed, and every face with a plane: what the faces enclose is flat
    // when their normals do not span space (a sheet of two faces back to
    // back).
    const vec3f* first = nullptr;
    vec3f across;  // a unit vector across the first two normals that differ
    bool spans = false;
    const sBrushFace* face = faces.AsPointer();
    for (unsigned i = 0; i < faces.Size(); ++i) {
        if (face[i].loop.Size() == 0)
            continue;
        const vec3f& n = face[i].normal;
        if (!(std::fabs(MagSq(n) - 1.0f) <= kUnitNormalTolerance))
            return true;
        if (spans)
            continue;
        if (first == nullptr) {
            first = &n;
        } else if (MagSq(across) == 0.0f) {
            const vec3f c = Cross(*first, n);
            const float sine = Mag(c);
            if (sine > kSpanTolerance)
                across = c / sine;
        } else {
            spans = std::fabs(Dot(across, n)) > kSpanTolerance;
        }
    }
    return !spans;
}

bool IsDegenerate(const cDynClassArray<vec3f>& v, const cDynClassArray<sBrushFace>& faces) {
    return faces.Size() != 0 && IsDegenerateGivenClosure(v, faces, IsClosed(faces));
}

// The mean of the points; (0, 0, 0) for none.
vec3f MeanOf(const cDynClassArray<vec3f>& v) {
    if (v.Size() == 0)
        return vec3f();
    vec3f sum;
    for (unsigned i = 0; i < v.Size(); ++i)
        sum = sum + v[i];
    return sum / static_cast<float>(v.Size());
}

// The extent of the points along each row of `axes`, measured from `center`.
vec3f ExtentAlong(const cDynClassArray<vec3f>& v, const vec3f& center, const mat3f& axes) {
    const vec3f axis[3] = {axes.Row(0), axes.Row(1), axes.Row(2)};
    float lo[3] = {0.0f, 0.0f, 0.0f}, hi[3] = {0.0f, 0.0f, 0.0f};
    for (unsigned i = 0; i < v.Size(); ++i) {
        const vec3f offset = v[i] - center;
        for (int k = 0; k < 3; ++k) {
            const float s = Dot(offset, axis[k]);
            if (s < lo[k])
                lo[k] = s;
            if (s > hi[k])
                hi[k] = s;
        }
    }
    return vec3f(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]);
}

void TurnAbout(cDynClassArray<vec3f>& v, const mat3f& m, const vec3f& pivot) {
    for (unsigned i = 0; i < v.Size(); ++i)
        v[i] = m * (v[i] - pivot) + pivot;
}

// Scales along the rows of `orientation`, or along the world axes.
void ScaleAbout(cDynClassArray<vec3f>& v, const vec3f& f, const vec3f& pivot, const mat3f& orientation,
                bool worldAxes) {
    mat3f toFrame;
    Transpose(orientation, &toFrame);
    for (unsigned i = 0; i < v.Size(); ++i) {
        vec3f p = v[i] - pivot;
        if (worldAxes)
            p = p * f;
        else
            p = orientation * ((toFrame * p) * f);
        v[i] = p + pivot;
    }
}

// The factors that take the scale `current` to `wanted`. With no extent
// along an axis (all vertices in one plane) no factor can reach the wanted
// scale; that axis is left as it is rather than filled with infinities or
// NaN.
vec3f ScaleFactors(const vec3f& wanted, const vec3f& current) {
    vec3f factors = wanted / current;
    for (int k = 0; k < 3; ++k)
        if (!std::isfinite(factors[k]))
            factors[k] = 1.0f;
    return factors;
}

// Appends the n entries that start at `bytes`, entryBytes apart, each
// decoded in place; false when `valid` refuses one of them. Every entry is
// looked at, without a branch for each: a record that has one refused is
// dropped whole.
template <class List, class Decode, class Valid>
bool AppendDecoded(List& list, const uint8_t* bytes, int32_t n, int32_t entryBytes, const Decode& decode,
                   const Valid& valid) {
    const unsigned first = list.Size();
    list.SetSize(first + static_cast<unsigned>(n));
    auto* to = list.AsPointer() + first;
    bool allValid = true;
    for (int32_t i = 0; i < n; ++i) {
        to[i] = decode(bytes + entryBytes * i);
        allValid &= valid(to[i]);
    }
    return allValid;
}

// Faces a record is given room for before they are read: what an ordinary
// brush has, and no more than a damaged count could claim in vain.
constexpr unsigned kFacesAtOnce = 16;

// The lists of a vertex-brush record after the base record. Every list grows
// only by what the stream really holds, so a damaged count cannot ask for
// more memory than the data behind it.
struct sVertexRecord {
    cDynClassArray<vec3f> vertices;
    cDynClassArray<sBrushEdge> edges;
    cDynClassArray<sBrushFace> faces;
    mat3f orientation;
    vec3f scale;
    vec3f center;
    float radius = 0.0f;
    // Every vertex lies within the world's reach.
    bool withinReach = true;

    // Each list is taken with the count of the next one (a face's loop with
    // its plane and the next loop's count, the last with the frame), and
    // decoded where it lies in the reader's buffer.
    bool Read(cRecordReader& in) {
        constexpr int32_t kCountBytes = 4, kPlaneBytes = 16, kFrameBytes = 64;
        const auto countIn = [](const uint8_t* bytes, int32_t* n) {
            *n = LoadRecordInt32(bytes);
            return *n >= 0;
        };
        int32_t nV = 0;
        if (!in.Int32(&nV) || nV < 0)
            return false;
        // A vertex within the reach is finite: the others are looked at
        // again only when one lies outside.
        const uint8_t* after = in.Entries(nV, 12, kCountBytes, [&](const uint8_t* bytes, int32_t n) {
            if (AppendDecoded(
                    vertices, bytes, n, 12, [](const uint8_t* at) { return vec3f(LoadRecordVec3(at)); },
                    [](const vec3f& v) { return IsWithin(v, eWorldBound::kReach); }))
                return true;
            withinReach = false;
            const vec3f* read = vertices.AsPointer() + (vertices.Size() - static_cast<unsigned>(n));
            return std::all_of(read, read + n, IsFinite);
        });
        // A negative index, taken as unsigned, lies past every vertex.
        const auto isIndex = [nV](uint32_t index) { return index < static_cast<uint32_t>(nV); };
        int32_t nE = 0;
        if (after == nullptr || !countIn(after, &nE))
            return false;
        after = in.Entries(nE, 8, kCountBytes, [&](const uint8_t* bytes, int32_t n) {
            return AppendDecoded(
                edges, bytes, n, 8,
                [](const uint8_t* at) {
                    return sBrushEdge{LoadRecordInt32(at), LoadRecordInt32(at + 4)};
                },
                [&](const sBrushEdge& e) { return isIndex(std::max<uint32_t>(e.a, e.b)); });
        });
        int32_t nF = 0;
        if (after == nullptr || !countIn(after, &nF))
            return false;
        faces.SetSize(std::min(static_cast<unsigned>(nF), kFacesAtOnce));
        int32_t k = 0;
        if (nF > 0 && (!in.Int32(&k) || k < 0))
            return false;
        for (int32_t i = 0; i < nF; ++i) {
            if (static_cast<unsigned>(i) >= faces.Size())
                faces.SetSize(static_cast<unsigned>(i) + 1);
            // Read in place, so that the loop is not copied.
            sBrushFace& face = faces[i];
            const bool last = i + 1 == nF;
            after = in.Entries(
                k, 4, kPlaneBytes + (last ? kFrameBytes : kCountBytes), [&](const uint8_t* bytes, int32_t n) {
                    return AppendDecoded(
                        face.loop, bytes, n, 4, [](const uint8_t* at) { return static_cast<int>(LoadRecordInt32(at)); },
                        isIndex);
                });
            if (after == nullptr)
                return false;
            face.normal = LoadRecordVec3(after);
            face.d = LoadRecordFloat(after + 12);
            if (!last && !countIn(after + kPlaneBytes, &k))
                return false;
        }
        // Orientation, scale, centre and radius: after the last face's plane,
        // or alone.
        const uint8_t* frame = nF == 0 ? in.Take(kFrameBytes) : after + kPlaneBytes;
        if (frame == nullptr)
            return false;
        for (int j = 0; j < 9; ++j)
            orientation.el[j] = LoadRecordFloat(frame + 4 * j);
        scale = LoadRecordVec3(frame + 36);
        center = LoadRecordVec3(frame + 48);
        radius = LoadRecordFloat(frame + 60);
        return IsFinite(center) && std::isfinite(radius);
    }

    // Refuses, with a message, a brush outside the world or with a frame
    // that no edit gives (an orientation that is no rotation, a centre,
    // scale or radius beyond any brush of the world).
    bool Check(int32_t brushID) const {
        if (!withinReach && !CheckLoadedVertices(brushID, vertices))
            return false;
        if (!IsSaneOrientation(orientation)) {
            CriticalMsg(cFmtStr("Brush record refused: brush %d has an orientation that is no rotation", brushID));
            return false;
        }
        if (!IsSaneFrameValue(center) || !IsSaneFrameValue(scale) || !(radius >= 0.0f && radius <= kFrameLimit)) {
            CriticalMsg(cFmtStr("Brush record refused: brush %d has a centre, scale or radius beyond %g", brushID,
                                kFrameLimit));
            return false;
        }
        return true;
    }
};

}  // namespace

namespace {

// GridSnap for one grid, with what it needs of the grid worked out once.
class cGridSnapper {
public:
    explicit cGridSnapper(float g)
        : m_Grid(g),
          m_Size(g),
          m_Reciprocal(1.0 / m_Size),
          m_FloatReciprocal(static_cast<float>(m_Reciprocal)),
          m_Exact(HasExactReciprocal(g)) {}
    float operator()(float c) const {
        return m_Exact ? SnapQuotient(c * m_Reciprocal, m_Grid) : SnapQuotient(c / m_Size, m_Grid);
    }
    vec3f operator()(const vec3f& v) const { return vec3f((*this)(v.x), (*this)(v.y), (*this)(v.z)); }
    // The n points snapped, as operator() snaps each, into `to`.
    void SnapAll(const vec3f* from, vec3f* to, unsigned n) const;

private:
    // Four coordinates snapped at once, or false when one lies too far out.
    bool SnapFour(const tFourFloats& c, tFourFloats* snapped) const;

    float m_Grid;
    double m_Size;
    double m_Reciprocal;
    float m_FloatReciprocal;
    bool m_Exact;
};

bool cGridSnapper::SnapFour(const tFourFloats& c, tFourFloats* snapped) const {
    // With an exact reciprocal, float arithmetic gives what the double
    // arithmetic of operator() gives, for quotients q below 2^22 in
    // magnitude: q = c / g is exact (or, where it leaves the normal floats,
    // so small that both give 0); adding and taking away 1.5 * 2^23 rounds
    // q to an integer r nearest it, ties to even, exactly, and q - r is
    // exact, so that floor(q + 0.5) is r, or r + 1 where q lies half way
    // above r; and that integer times g is exact. No zero comes out
    // negative, in either.
    constexpr float kLimit = 0x1p22f, kRounder = 0x1.8p23f;
    const tFourFloats q = c * FourOf(m_FloatReciprocal);
    const tFourInts near = (q < FourOf(kLimit)) & (q > FourOf(-kLimit));
    uint64_t halves[2];
    std::memcpy(halves, &near, sizeof halves);
    if ((halves[0] & halves[1]) != ~uint64_t{0})
        return false;
    const tFourFloats r = (q + FourOf(kRounder)) - FourOf(kRounder);
    const tFourFloats up = (q - r) == FourOf(0.5f) ? FourOf(1.0f) : FourOf(0.0f);
    *snapped = (r + up) * FourOf(m_Grid);
    return true;
}

void cGridSnapper::SnapAll(const vec3f* from, vec3f* to, unsigned n) const {
    // The coordinates one after the other, four at a time where they can.
    static_assert(sizeof(vec3f) == 3 * sizeof(float));
    const auto* in = reinterpret_cast<const unsigned char*>(from);
    auto* out = reinterpret_cast<unsigned char*>(to);
    const unsigned bytes = n * static_cast<unsigned>(sizeof(vec3f));
    unsigned k = 0;
    for (; m_Exact && k + sizeof(tFourFloats) <= bytes; k += sizeof(tFourFloats)) {
        tFourFloats c, snapped;
        std::memcpy(&c, in + k, sizeof c);
        if (!SnapFour(c, &snapped)) {
            for (int lane = 0; lane < 4; ++lane)
                snapped[lane] = (*this)(c[lane]);
        }
        std::memcpy(out + k, &snapped, sizeof snapped);
    }
    for (; k < bytes; k += sizeof(float)) {
        float c;
        std::memcpy(&c, in + k, sizeof c);
        c = (*this)(c);
        std::memcpy(out + k, &c, sizeof c);
    }
}

}  // namespace

vec3f GridSnap(const vec3f& v, float g) { return cGridSnapper(g)(v); }

void GridSnapAll(const vec3f* from, vec3f* to, unsigned n, float g) { cGridSnapper(g).SnapAll(from, to, n); }

cEditVertexBrush::cEditVertexBrush() {
    // The start shape and the identity orientation have to be in place before Recalculate, which
    // measures the scale along the orientation's axes and builds planes and edges from the faces.
    BuildStartPrimitive(m_Vertices, m_Faces);
    m_Orientation.Identity();
    Recalculate();
}

cEditVertexBrush::cEditVertexBrush(sNoStartPrimitive) { m_Orientation.Identity(); }

bool cEditVertexBrush::CheckIndex(int i, unsigned size, const char* what) {
    if (i >= 0 && static_cast<unsigned>(i) < size)
        return true;
    CriticalMsg(cFmtStr("%s index %d out of range", what, i));
    return false;
}

// An empty snapped list means the brush is not snapped. Otherwise it runs parallel to m_Vertices,
// so the indices in loops and edges fit either list.
cDynClassArray<vec3f>& cEditVertexBrush::GetVertexList() {
    return m_SnappedVertices.Size() > 0 ? m_SnappedVertices : m_Vertices;
}

const cDynClassArray<vec3f>& cEditVertexBrush::GetVertexList() const {
    return m_SnappedVertices.Size() > 0 ? m_SnappedVertices : m_Vertices;
}

// IEditBrush

HRESULT cEditVertexBrush::CopyFrom(IEditBrush* source) {
    cAutoIPtr<IEditVertexBrush> vertexSource(QueryInterfacePtr<IEditVertexBrush>(source, IID_IEditVertexBrush));
    // Copied through locals, so that copying a brush onto itself reads every
    // value before it is overwritten.
    cDynClassArray<vec3f> vertices;
    const int nV = vertexSource != nullptr ? vertexSource->GetNumVertices() : 0;
    vertices.SetSize(nV);
    for (int i = 0; i < nV; ++i)
        vertices[i] = vertexSource->GetVertex(i);
    // A copy takes a shape that is in the world already, or derived from
    // one: it is held to the reach.
    if (vertexSource != nullptr && !WorldCheckHeld() &&
        !CheckEdit(this, vertices, &source->GetOrientation(), eWorldBound::kReach))
        return E_FAIL;
    const HRESULT hr = cEditBrush::CopyFrom(source);
    if (FAILED(hr))
        return hr;
    NotifyChange(kBM_PreGeometry);
    if (vertexSource == nullptr)
        return E_FAIL;
    const int nF = vertexSource->GetNumFaces();
    cDynClassArray<sBrushFace> faces;
    faces.SetSize(nF);
    for (int i = 0; i < nF; ++i)
        faces[i] = vertexSource->GetFace(i);
    m_Vertices = vertices;
    m_Faces = faces;
    m_Orientation = source->GetOrientation();
    m_Scale = source->GetScale();
    GeometryChanged();
    NotifyChange(kBM_Geometry);
    return S_OK;
}

const vec3f& cEditVertexBrush::GetCenter() { return m_Center; }
float cEditVertexBrush::GetRadius() { return m_Radius; }
const vec3f& cEditVertexBrush::GetPosition() { return m_Center; }
const mat3f& cEditVertexBrush::GetOrientation() { return m_Orientation; }
const vec3f& cEditVertexBrush::GetScale() { return m_Scale; }

HRESULT cEditVertexBrush::SetPosition(const vec3f& position) { return Translate(position - m_Center); }

// The second turn ends in the wanted orientation itself before its change is
// announced: the scale derived then is the one every later recalculation
// (of a record read back) finds, not one against the product of the turns.
// Both turns are checked as one, where they end.
HRESULT cEditVertexBrush::SetOrientation(const mat3f& orientation) {
    const mat3f wanted = orientation;
    mat3f back, turn;
    Transpose(m_Orientation, &back);
    Mult(wanted, back, &turn);
    cDynClassArray<vec3f> turned = m_Vertices;
    TurnAbout(turned, turn, m_Center);
    if (!MayBecome(turned, &wanted))
        return E_FAIL;
    {
        const cWorldCheckHold checked(this);
        Rotate(back, m_Center);
    }
    return ChangeGeometry([this, wanted, center = m_Center] {
        TurnAbout(m_Vertices, wanted, center);
        m_Orientation = wanted;
        GeometryChanged();
    });
}

HRESULT cEditVertexBrush::SetScale(const vec3f& scale) { return Scale(ScaleFactors(scale, GetScale()), m_Center, 0); }

HRESULT cEditVertexBrush::Translate(const vec3f& delta) {
    cDynClassArray<vec3f> moved = m_Vertices;
    for (unsigned i = 0; i < moved.Size(); ++i)
        moved[i] += delta;
    return MoveTo(moved, m_Orientation, m_Scale);
}

HRESULT cEditVertexBrush::Rotate(const mat3f& rotation, const vec3f& pivot) {
    cDynClassArray<vec3f> turned = m_Vertices;
    TurnAbout(turned, rotation, pivot);
    mat3f orientation;
    Mult(rotation, m_Orientation, &orientation);
    return MoveTo(turned, orientation, m_Scale);
}

int32_t cEditVertexBrush::OwnedHeapBytes() const {
    int32_t bytes = cEditBrush::OwnedHeapBytes() + UndoHeapBytes(m_Vertices.BlockBytes()) +
                    UndoHeapBytes(m_Edges.BlockBytes()) + UndoHeapBytes(m_Faces.BlockBytes()) +
                    UndoHeapBytes(m_SnappedVertices.BlockBytes());
    for (unsigned i = 0; i < m_Faces.Size(); ++i)
        bytes += UndoHeapBytes(m_Faces[i].loop.BlockBytes());
    return bytes;
}

HRESULT cEditVertexBrush::RotateAxis(const vec3f& axis, float angle, const vec3f& pivot) {
    return Rotate(mat3f(axis, angle), pivot);
}

HRESULT cEditVertexBrush::Scale(const vec3f& factors, const vec3f& pivot, int32_t worldAxes) {
    cDynClassArray<vec3f> scaled = m_Vertices;
    ScaleAbout(scaled, factors, pivot, m_Orientation, worldAxes != 0);
    return MoveTo(scaled, m_Orientation, m_Scale * factors);
}

bool cEditVertexBrush::FitsWorldAt(const vec3f& position, const mat3f& orientation, const vec3f& scale) {
    // SetPosition, SetOrientation and SetScale, one after the other, on a
    // copy of the raw vertices.
    cDynClassArray<vec3f> placed = m_Vertices;
    const vec3f offset = position - m_Center;
    for (unsigned i = 0; i < placed.Size(); ++i)
        placed[i] += offset;
    mat3f back, turn;
    Transpose(m_Orientation, &back);
    Mult(orientation, back, &turn);
    TurnAbout(placed, turn, position);
    ScaleAbout(placed, ScaleFactors(scale, ExtentAlong(placed, position, orientation)), position, orientation, false);
    return CheckEdit(this, placed, &orientation, EditBoundOf(this));
}

bool cEditVertexBrush::MayBecome(const cDynClassArray<vec3f>& vertices, const mat3f* orientation) {
    return EditMayGo([&] { return CheckEdit(this, vertices, orientation, EditBoundOf(this)); });
}

HRESULT cEditVertexBrush::MoveTo(const cDynClassArray<vec3f>& vertices, const mat3f& orientation, const vec3f& scale) {
    if (!MayBecome(vertices, &orientation))
        return E_FAIL;
    return ChangeGeometry([&] {
        m_Vertices = vertices;
        m_Orientation = orientation;
        m_Scale = scale;
        GeometryChanged();
    });
}

HRESULT cEditVertexBrush::GetVertices(cDynClassArray<vec3f>& out) {
    const cDynClassArray<vec3f>& v = GetVertexList();
    out.SetSize(v.Size());
    for (unsigned i = 0; i < v.Size(); ++i)
        out[i] = v[i];
    return S_OK;
}

HRESULT cEditVertexBrush::GetEdgeMidpoints(cDynClassArray<vec3f>& out) {
    const cDynClassArray<vec3f>& v = GetVertexList();
    out.SetSize(m_Edges.Size());
    // Edge indices fit the snapped list as well, so the midpoints follow the positions the other
    // getters report.
    for (unsigned i = 0; i < m_Edges.Size(); ++i)
        out[i] = (v[m_Edges[i].a] + v[m_Edges[i].b]) / 2.0f;
    return S_OK;
}

HRESULT cEditVertexBrush::GetFaceCenters(cDynClassArray<vec3f>& out) {
    const cDynClassArray<vec3f>& v = GetVertexList();
    out.SetSize(m_Faces.Size());
    for (unsigned i = 0; i < m_Faces.Size(); ++i) {
        const cDynArray<int>& loop = m_Faces[i].loop;
        // A face not yet given vertices (SetNumFaces) has no centre of its
        // own; it reports the brush's centre instead of dividing by zero.
        if (loop.Size() == 0) {
            out[i] = m_Center;
            continue;
        }
        vec3f sum;
        for (unsigned j = 0; j < loop.Size(); ++j)
            sum = sum + v[loop[j]];
        out[i] = sum / static_cast<float>(loop.Size());
    }
    return S_OK;
}

HRESULT cEditVertexBrush::Write(INxStream* stream) {
    const HRESULT hr = cEditBrush::Write(stream);
    if (FAILED(hr))
        return hr;
    cRecordWriter out(stream);
    out.Int32(static_cast<int32_t>(m_Vertices.Size()));
    for (unsigned i = 0; i < m_Vertices.Size(); ++i)
        out.Vec3(m_Vertices[i]);
    out.Int32(static_cast<int32_t>(m_Edges.Size()));
    for (unsigned i = 0; i < m_Edges.Size(); ++i) {
        out.Int32(m_Edges[i].a);
        out.Int32(m_Edges[i].b);
    }
    out.Int32(static_cast<int32_t>(m_Faces.Size()));
    for (unsigned i = 0; i < m_Faces.Size(); ++i) {
        const sBrushFace& face = m_Faces[i];
        out.Int32(static_cast<int32_t>(face.loop.Size()));
        for (unsigned j = 0; j < face.loop.Size(); ++j)
            out.Int32(face.loop[j]);
        out.Vec3(face.normal);
        out.Float(face.d);
    }
    out.Mat3(m_Orientation);
    out.Vec3(m_Scale);
    out.Vec3(m_Center);
    out.Float(m_Radius);
    return S_OK;
}

HRESULT cEditVertexBrush::Read(INxStream* stream, int32_t version) {
    cRecordReader in(stream);
    return ReadVertexRecord(in, version);
}

HRESULT cEditVertexBrush::ReadVertexRecord(cRecordReader& in, int32_t version) {
    const HRESULT hr = ReadBaseRecord(in, version);
    if (FAILED(hr))
        return hr;
    sVertexRecord record;
    if (!record.Read(in)) {
        CriticalMsg("Vertex brush record is damaged or cut short");
        return E_FAIL;
    }
    if (!record.Check(m_ID))
        return E_FAIL;
    // Validity is not taken from the record: the derivation that follows
    // every read (kBM_Load, or kBM_Geometry after an undo's read) sets it
    // from the snapped vertices.
    m_Vertices.Swap(record.vertices);
    m_Edges.Swap(record.edges);
    m_Faces.Swap(record.faces);
    m_Orientation = record.orientation;
    m_Scale = record.scale;
    m_Center = record.center;
    m_Radius = record.radius;
    GeometryChanged();
    RefileInEditSpace();
    return S_OK;
}

HRESULT cEditVertexBrush::Convert(int32_t) {
    CriticalMsg("cEditVertexBrush::Convert() Not implemented");
    return E_FAIL;
}

void cEditVertexBrush::OnModify(int32_t bits) {
    cEditBrush::OnModify(bits);
    // A flag that starts or stops snapping changes the geometry drawn from
    // the vertices as well, so that it never depends on the order of edits.
    // A geometry notification always derives anew, also for changes made
    // before it without one.
    if ((bits & kBM_Geometry) != 0)
        GeometryChanged();
    if ((bits & kRecalculateBits) != 0 || ((bits & kBM_Flag) != 0 && SnapStateChanged()))
        static_cast<IEditVertexBrush*>(this)->Recalculate();
    // The record keeps the raw vertices and what was derived from the snapped
    // ones: a loaded brush snaps again and derives the rest anew, so that it
    // reads and draws as saved, and a damaged record's planes, centre or
    // radius cannot disagree with its vertices (the CSG cuts by the planes,
    // the spatial index finds by the sphere).
    if ((bits & kBM_Load) != 0)
        static_cast<IEditVertexBrush*>(this)->Recalculate();
}

// IEditVertexBrush

HRESULT cEditVertexBrush::TranslateVertex(int i, const vec3f& delta) {
    if (!CheckIndex(i, m_Vertices.Size(), "Vertex"))
        return E_FAIL;
    return SetVertex(i, m_Vertices[i] + delta);
}

int cEditVertexBrush::GetNumVertices() { return static_cast<int>(m_Vertices.Size()); }
// The getters here do not check the index, unlike the setters; the caller must stay within the
// matching count. The reference points into a list that later edits rewrite.
const vec3f& cEditVertexBrush::GetVertex(int i) { return GetVertexList()[i]; }
int cEditVertexBrush::GetNumEdges() { return static_cast<int>(m_Edges.Size()); }
const sBrushEdge& cEditVertexBrush::GetEdge(int i) { return m_Edges[i]; }
int cEditVertexBrush::GetNumFaces() { return static_cast<int>(m_Faces.Size()); }
const sBrushFace& cEditVertexBrush::GetFace(int i) { return m_Faces[i]; }

HRESULT cEditVertexBrush::HardSnap() {
    // A refused snap leaves the snapped list as it was too.
    const cDynClassArray<vec3f> before = m_SnappedVertices;
    SnapVertices();
    cDynClassArray<vec3f> snapped = m_Vertices;
    for (unsigned i = 0; i < m_SnappedVertices.Size() && i < snapped.Size(); ++i)
        snapped[i] = m_SnappedVertices[i];
    if (!MayBecome(snapped, nullptr)) {
        m_SnappedVertices = before;
        return E_FAIL;
    }
    return ChangeGeometry([&] {
        m_Vertices = snapped;
        m_SnappedVertices.SetSize(0);
        GeometryChanged();
    });
}

HRESULT cEditVertexBrush::SetVertex(int i, const vec3f& v) {
    if (!CheckIndex(i, m_Vertices.Size(), "Vertex"))
        return E_FAIL;
    const vec3f value = v;
    if (!WorldCheckHeld() && !CheckEdit(this, &value, 1, nullptr, EditBoundOf(this)))
        return E_FAIL;
    return ChangeGeometry([this, i, value] {
        m_Vertices[i] = value;
        GeometryChanged();
    });
}

bool cEditVertexBrush::BoundsNoSolid() const { return IsDegenerate(GetVertexList(), m_Faces); }

HRESULT cEditVertexBrush::SetRawVertices(const vec3f* vertices, int count) {
    if (count > 0 && !CheckIndex(count - 1, m_Vertices.Size(), "Vertex"))
        return E_FAIL;
    for (int i = 0; i < count; ++i)
        m_Vertices[i] = vertices[i];
    GeometryChanged();
    return S_OK;
}

void cEditVertexBrush::SetFirstShape(const cBrushPoly& shape, const mat3f& orientation) {
    shape.Store(m_Vertices, m_Faces);
    m_SnappedVertices.SetSize(0);
    m_Orientation = orientation;
    GeometryChanged();
}

void cEditVertexBrush::SetFirstCopy(cEditVertexBrush& source) {
    m_Vertices = source.GetVertexList();
    m_SnappedVertices.SetSize(0);
    m_Faces = source.m_Faces;
    m_Edges = source.m_Edges;
    m_Orientation = source.m_Orientation;
    m_Scale = source.m_Scale;
    m_Center = source.m_Center;
    m_Radius = source.m_Radius;
    m_Invalid = source.m_Invalid;
    m_DerivedCurrent = source.m_DerivedCurrent;
    m_Closed = source.m_Closed;
}

HRESULT cEditVertexBrush::SetFace(int i, const sBrushFace& face) {
    if (!CheckIndex(i, m_Faces.Size(), "Face"))
        return E_FAIL;
    return ChangeGeometry([this, i, value = face] {
        m_Faces[i] = value;
        GeometryChanged();
    });
}

HRESULT cEditVertexBrush::SetFlag(int32_t mask, int32_t on) {
    if ((mask & kBF_InvalidGeom) != 0 && m_DerivedCurrent && (on != 0) != m_Invalid) {
        mask &= ~kBF_InvalidGeom;
        if (mask == 0)
            return S_FALSE;
    }
    return cEditBrush::SetFlag(mask, on);
}

HRESULT cEditVertexBrush::SetFlags(int32_t flags) {
    if (m_DerivedCurrent)
        flags = (flags & ~kBF_InvalidGeom) | (m_Invalid ? kBF_InvalidGeom : 0);
    return cEditBrush::SetFlags(flags);
}

HRESULT cEditVertexBrush::Recalculate() {
    const bool snapped = SnapVertices();
    if (m_DerivedCurrent && !snapped) {
        RefileInEditSpace();
        SetFlag(kBF_InvalidGeom, m_Invalid ? 1 : 0);
        return S_OK;
    }
    DeriveFromSnapped(false);
    CheckValidGeom();
    return S_OK;
}

void cEditVertexBrush::DeriveStaged() {
    SnapVertices();
    DeriveFromSnapped(true);
    FindValidity();
}

void cEditVertexBrush::DeriveFromSnapped(bool staged) {
    // The faces' planes first: their roots and quotients take long, and the
    // vertices' centre, extents and radius, which need none of them, are
    // worked out meanwhile.
    CalculateNormals();
    GenerateEdges(staged);
    CalculateCenter();
    CalculateScale();
    CalculateRadius();
    if (!staged)
        RefileInEditSpace();
    // Current before the validity flag is set: a recalculation that its
    // notification starts finds nothing to derive.
    m_DerivedCurrent = true;
}

// Recalculation steps

void cEditVertexBrush::RefileInEditSpace() {
    // A brush that is in no edit space's tree is in no spatial index either
    // (a brush being loaded, before its space takes it).
    if (m_pEditorWR == nullptr || !m_TreeNode.IsInTree())
        return;
    if (cEditSpace* space = static_cast<cEditorWR*>(m_pEditorWR)->EditSpaceOf(m_EditSpace))
        space->OnBrushChange(this);
}

float cEditVertexBrush::SnapSize() {
    if ((GetFlags() & kNoSnapFlags) != 0 || m_pEditorWR == nullptr)
        return 0.0f;
    cAutoIPtr<IEditSpace> space(m_pEditorWR->GetEditSpace(m_EditSpace));
    return space != nullptr ? space->GetVertexSnapSize() : 0.0f;
}

// Compares whether the brush should snap with whether it has snapped vertices. A change from one
// grid size to another does not show here. The vertex count is tested because a brush without
// vertices has an empty snapped list even when it snaps.
bool cEditVertexBrush::SnapStateChanged() {
    const bool snaps = SnapSize() > 0.0f && m_Vertices.Size() > 0;
    return snaps != (m_SnappedVertices.Size() > 0);
}

bool cEditVertexBrush::SnapVertices() {
    const bool wasSnapped = m_SnappedVertices.Size() > 0;
    if ((GetFlags() & kNoSnapFlags) != 0) {
        m_SnappedVertices.SetSize(0);
        return wasSnapped;
    }
    if (m_pEditorWR == nullptr)
        return false;
    cEditSpace* space = static_cast<cEditorWR*>(m_pEditorWR)->EditSpaceOf(m_EditSpace);
    // A brush in no edit space (or a destroyed one) keeps what it had.
    if (space == nullptr)
        return false;
    const float g = space->GetVertexSnapSize();
    if (!(g > 0.0f)) {
        m_SnappedVertices.SetSize(0);
        return wasSnapped;
    }
    // A current derivation was made from the raw vertices as they are, just
    // after they were snapped: at the same grid, the snapped list stands.
    if (m_DerivedCurrent && g == m_SnapGrid && m_SnappedVertices.Size() == m_Vertices.Size())
        return false;
    m_SnapGrid = g;
    const cGridSnapper snap(g);
    const vec3f* from = m_Vertices.AsPointer();
    const unsigned n = m_Vertices.Size();
    if (m_SnappedVertices.Size() != n) {
        // A list of another length changes whatever it holds (a loaded
        // brush's starts empty): nothing to compare.
        m_SnappedVertices.SetSize(n);
        snap.SnapAll(from, m_SnappedVertices.AsPointer(), n);
        return true;
    }
    static cReusedList<vec3f> snapped;
    snapped.Resize(n);
    snap.SnapAll(from, snapped.Data(), n);
    bool changed = false;
    vec3f* to = m_SnappedVertices.AsPointer();
    for (unsigned i = 0; i < n; ++i) {
        const vec3f& p = snapped[i];
        changed = changed || to[i].x != p.x || to[i].y != p.y || to[i].z != p.z;
        to[i] = p;
    }
    return changed;
}

void cEditVertexBrush::CalculateCenter() { m_Center = MeanOf(GetVertexList()); }

void cEditVertexBrush::CalculateScale() { m_Scale = ExtentAlong(GetVertexList(), m_Center, m_Orientation); }

void cEditVertexBrush::CalculateRadius() {
    // The farthest vertex by its squared distance, whose root is taken once:
    // the root keeps the order of the distances and rounds each alike.
    const cDynClassArray<vec3f>& v = GetVertexList();
    float farthest = 0.0f;
    for (unsigned i = 0; i < v.Size(); ++i) {
        const float d = DistSq(m_Center, v[i]);
        if (d > farthest)
            farthest = d;
    }
    m_Radius = std::sqrt(farthest);
}

void cEditVertexBrush::CalculateNormals() {
    const cLoopVertices at(GetVertexList());
    sBrushFace* faces = m_Faces.AsPointer();
    const unsigned nf = m_Faces.Size();
    // The corners of the loops of 3 or more, one loop after the other in one
    // list, gathered before any normal is asked for, and the planes' offsets
    // taken once all normals are: no face's normal waits for the work on the
    // face before it.
    static cReusedList<vec3f> points;
    unsigned corners = 0;
    for (unsigned i = 0; i < nf; ++i)
        corners += faces[i].loop.Size();
    points.Resize(corners);
    vec3f* p = points.Data();
    for (unsigned i = 0; i < nf; ++i) {
        const int* loop = faces[i].loop.AsPointer();
        const unsigned n = faces[i].loop.Size();
        if (n < 3)
            continue;
        for (unsigned j = 0; j < n; ++j)
            p[j] = at(loop[j]);
        p += n;
    }
    p = points.Data();
    for (unsigned i = 0; i < nf; ++i) {
        const unsigned n = faces[i].loop.Size();
        if (n < 3) {
            faces[i].normal.Zero();
            continue;
        }
        faces[i].normal = PolygonNormal(static_cast<int>(n), p, 1.0f, 0.0f);
        p += n;
    }
    p = points.Data();
    for (unsigned i = 0; i < nf; ++i) {
        const unsigned n = faces[i].loop.Size();
        if (n < 3)
            continue;
        faces[i].d = Dot(p[0], faces[i].normal);
        p += n;
    }
}

void cEditVertexBrush::GenerateEdges(bool staged) {
    // A staged brush whose loops are those of the brush staged before it
    // takes the edges listed for that one; an edit, whose cuts change the
    // loops from one derivation to the next, lists them afresh.
    static cLoopEdges lastStaged;
    static cReusedList<sBrushEdge> listed;
    const cReusedList<sBrushEdge>* edges = &listed;
    if (staged) {
        if (!lastStaged.Lists(m_Faces))
            lastStaged.List(m_Faces);
        edges = &lastStaged.Edges();
        m_Closed = lastStaged.Closed();
    } else {
        m_Closed = ListEdges(m_Faces, listed);
    }
    m_Edges.SetSize(edges->Size());
    std::copy(edges->Data(), edges->Data() + edges->Size(), m_Edges.AsPointer());
}

void cEditVertexBrush::CheckValidGeom() {
    FindValidity();
    SetFlag(kBF_InvalidGeom, m_Invalid ? 1 : 0);
}

void cEditVertexBrush::FindValidity() {
    const cDynClassArray<vec3f>& list = GetVertexList();
    const unsigned nv = list.Size();
    const vec3f* v = list.AsPointer();
    const sBrushFace* faces = m_Faces.AsPointer();
    const unsigned nf = m_Faces.Size();
    const cLoopVertices at(list);
    // Each face's plane is measured against every vertex once. Convexity:
    // no vertex in front of any face's plane. Planarity: every loop vertex on
    // its face's plane, its distance taken from those measures (an index that
    // names no vertex goes through the list's look-up, which reports it); it
    // stops at the first vertex off its plane, as does every look-up after
    // it. The vertices are taken in groups of four, one row per axis, so that
    // a plane's measures come four at a time, each summed as Dot sums it; the
    // last group is filled out with the first vertex, whose measure changes
    // no answer.
    const unsigned groups = (nv + 3) / 4;
    static cReusedList<sFourVertices> rows;
    static cReusedList<float> measures;
    rows.Resize(groups);
    measures.Resize(4 * groups);
    float* s = measures.Data();
    for (unsigned k = 0; k < 4 * groups; ++k) {
        const vec3f& p = v[k < nv ? k : 0];
        rows[k / 4].x[k % 4] = p.x;
        rows[k / 4].y[k % 4] = p.y;
        rows[k / 4].z[k % 4] = p.z;
    }
    bool offPlane = false;
    tFourInts front = {};
    for (unsigned i = 0; i < nf && !offPlane; ++i) {
        const sBrushFace& face = faces[i];
        const tFourFloats nx = FourOf(face.normal.x), ny = FourOf(face.normal.y), nz = FourOf(face.normal.z),
                          d = FourOf(face.d);
        for (unsigned g = 0; g < groups; ++g) {
            const sFourVertices& r = rows[g];
            const tFourFloats m = r.x * nx + r.y * ny + r.z * nz - d;
            std::memcpy(s + 4 * g, &m, sizeof m);
            front |= m > FourOf(kPlaneToleranceBelow);
        }
        const int* loop = face.loop.AsPointer();
        const unsigned n = face.loop.Size();
        for (unsigned j = 0; j < n; ++j) {
            const unsigned index = static_cast<unsigned>(loop[j]);
            const float off = index < nv ? s[index] : Dot(at(loop[j]), face.normal) - face.d;
            if (std::fabs(off) > kPlaneToleranceBelow) {
                offPlane = true;
                break;
            }
        }
    }
    const bool inFront = (front[0] | front[1] | front[2] | front[3]) != 0;
    bool invalid = offPlane || inFront;
    // Closure, planes and volume: without them the brush bounds no solid.
    invalid = invalid || IsDegenerateGivenClosure(list, m_Faces, m_Closed);
    m_Invalid = invalid;
}
