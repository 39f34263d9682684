/*
 * Exercises the interface-object templates through small classes built on them: counting, the
 * search for an interface by identifier and the stacking of extensions on a base. The objects log
 * their end in g_Events, which the fixture clears before each test. Interfaces are obtained
 * through Query, and a successful query leaves one added reference that the test has to release.
 * Once the count reaches zero the object deletes itself, so the logged destructors show whether
 * the references balanced.
 */
#include "comtools/apis/objmodel.h"

#include <gtest/gtest.h>

#include "test_interfaces.h"

namespace {

class cAlphaObj : public cCTSAO1<IAlpha, &IID_IAlpha> {
public:
    ~cAlphaObj() override { g_Events.push_back("dtor alpha"); }
    // Runs when the count reaches zero, before the destructor, so "final" comes ahead of the
    // "dtor" entries.
    void OnFinalRelease() override { g_Events.push_back("final"); }
    int Alpha() override { return 1; }
};

class cAlphaBeta : public cCTSAO2<IAlpha, &IID_IAlpha, IBeta, &IID_IBeta> {
public:
    ~cAlphaBeta() override { g_Events.push_back("dtor alphabeta"); }
    int Alpha() override { return 1; }
    int Beta() override { return 2; }
};

// An extension chain: alpha, then beta, then gamma and delta.
class cWithBeta : public cCTE1<cAlphaObj, IBeta, &IID_IBeta> {
public:
    ~cWithBeta() override { g_Events.push_back("dtor beta"); }
    int Beta() override { return 2; }
};

// Destruction runs from the outermost extension inwards, which gives the order "dtor all", "dtor
// beta", "dtor alpha".
class cWithAll : public cCTE2<cWithBeta, IGamma, &IID_IGamma, IDelta, &IID_IDelta> {
public:
    ~cWithAll() override { g_Events.push_back("dtor all"); }
    int Gamma() override { return 3; }
    int Delta() override { return 4; }
};

// Adds a second IAlpha under the base's identifier: the base must win.
class cShadow : public IAlpha {};
// The object holds two IAlpha parts, and this one override serves both. Calling Alpha therefore
// cannot tell them apart, and the test has to compare addresses.
class cShadowingExt : public cCTE1<cAlphaObj, cShadow, &IID_IAlpha> {
public:
    int Alpha() override { return 9; }
};

// Puts the counter cCTSARS<1> under four interfaces in one step, where cWithAll reaches the same
// four by extending a base twice.
class cFour
    : public cCTCO4<cCTSARS<1>, IAlpha, &IID_IAlpha, IBeta, &IID_IBeta, IGamma, &IID_IGamma, IDelta, &IID_IDelta> {
public:
    int Alpha() override { return 1; }
    int Beta() override { return 2; }
    int Gamma() override { return 3; }
    int Delta() override { return 4; }
};

class ObjModel : public ::testing::Test {
protected:
    void SetUp() override { g_Events.clear(); }
};

template <class I>
I* Query(IUnknown* p, REFIID riid) {
    // Starts non-null, so that the null check after a failed query proves that QueryInterface
    // cleared it.
    void* out = reinterpret_cast<void*>(1);
    if (p->QueryInterface(riid, &out) != S_OK) {
        EXPECT_EQ(out, nullptr);
        return nullptr;
    }
    return static_cast<I*>(out);
}

TEST_F(ObjModel, CountStartsAtOneAndTheFinalReleaseDeletes) {
    cAlphaObj* obj = new cAlphaObj;
    EXPECT_EQ(obj->AddRef(), 2u);
    EXPECT_EQ(obj->Release(), 1u);
    EXPECT_TRUE(g_Events.empty());
    EXPECT_EQ(obj->Release(), 0u);
    EXPECT_EQ(g_Events, (std::vector<std::string>{"final", "dtor alpha"}));
}

TEST_F(ObjModel, QueryInterfaceAddsExactlyOneReference) {
    cAlphaBeta* obj = new cAlphaBeta;
    IBeta* beta = Query<IBeta>(static_cast<IAlpha*>(obj), IID_IBeta);
    // The IBeta part lies at its own place in the object, so the query has to return the address
    // adjusted for it and not the start of the IAlpha part.
    ASSERT_EQ(beta, static_cast<IBeta*>(obj));
    EXPECT_EQ(RefCount(beta), 2u);
    EXPECT_EQ(beta->Beta(), 2);
    beta->Release();
    static_cast<IAlpha*>(obj)->Release();
}

TEST_F(ObjModel, UnknownAnswersTheFirstInterface) {
    cAlphaBeta* obj = new cAlphaBeta;
    IAlpha* alpha = obj;
    IBeta* beta = obj;
    IUnknown* fromAlpha = Query<IUnknown>(alpha, IID_IUnknown);
    IUnknown* fromBeta = Query<IUnknown>(beta, IID_IUnknown);
    EXPECT_EQ(fromAlpha, static_cast<IUnknown*>(alpha));
    // By the rules of COM, two interface pointers belong to the same object exactly when their
    // IUnknown pointers are equal, so both routes must end at the same address.
    EXPECT_EQ(fromBeta, fromAlpha);
    fromAlpha->Release();
    fromBeta->Release();
    EXPECT_EQ(RefCount(alpha), 1u);
    beta->Release();  // the final release may come through any interface
    EXPECT_EQ(g_Events, (std::vector<std::string>{"dtor alphabeta"}));
}

TEST_F(ObjModel, MissingInterfaceGivesNullAndLeavesTheCount) {
    cAlphaBeta* obj = new cAlphaBeta;
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(static_cast<IBeta*>(obj)->QueryInterface(IID_IMissing, &out), static_cast<HRESULT>(0x80004002u));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(RefCount(static_cast<IAlpha*>(obj)), 1u);
    static_cast<IAlpha*>(obj)->Release();
}

TEST_F(ObjModel, SecondaryInterfacesGiveTheSamePointers) {
    cWithAll* obj = new cWithAll;
    IUnknown* entries[] = {static_cast<IAlpha*>(obj), static_cast<IBeta*>(obj), static_cast<IGamma*>(obj),
                           static_cast<IDelta*>(obj)};
    const IID* iids[] = {&IID_IUnknown, &IID_IAlpha, &IID_IBeta, &IID_IGamma, &IID_IDelta};
    // Each identifier is asked for through all four entries and compared with the answer through
    // the first. Every reference gained is released within the loop, which is why the count is
    // back at 1 afterwards.
    for (const IID* iid : iids) {
        IUnknown* first = Query<IUnknown>(entries[0], *iid);
        for (IUnknown* through : entries) {
            IUnknown* got = Query<IUnknown>(through, *iid);
            EXPECT_EQ(got, first);
            got->Release();
        }
        first->Release();
    }
    EXPECT_EQ(RefCount(entries[2]), 1u);
    static_cast<IDelta*>(obj)->Release();
    EXPECT_EQ(g_Events, (std::vector<std::string>{"final", "dtor all", "dtor beta", "dtor alpha"}));
}

TEST_F(ObjModel, ExtensionsAnswerTheirAddedInterfacesAfterTheBase) {
    cWithAll* obj = new cWithAll;
    IUnknown* unknown = Query<IUnknown>(static_cast<IGamma*>(obj), IID_IUnknown);
    EXPECT_EQ(unknown, static_cast<IUnknown*>(static_cast<IAlpha*>(obj)));
    unknown->Release();
    // The pointers of these three queries are dropped but their references remain: 1 + 3 = 4. The
    // failed query adds none, and the loop below gives back all four.
    EXPECT_EQ(Query<IBeta>(static_cast<IAlpha*>(obj), IID_IBeta)->Beta(), 2);
    EXPECT_EQ(Query<IGamma>(static_cast<IAlpha*>(obj), IID_IGamma)->Gamma(), 3);
    EXPECT_EQ(Query<IDelta>(static_cast<IAlpha*>(obj), IID_IDelta)->Delta(), 4);
    EXPECT_EQ(Query<IDelta>(static_cast<IAlpha*>(obj), IID_IMissing), nullptr);
    EXPECT_EQ(RefCount(static_cast<IAlpha*>(obj)), 4u);
    for (int i = 0; i < 4; ++i)
        static_cast<IBeta*>(obj)->Release();
    // The four entries are "final" and one "dtor" for each of the three classes in the chain.
    EXPECT_EQ(g_Events.size(), 4u);
}

TEST_F(ObjModel, BaseInterfacesTakePrecedenceOverAddedOnes) {
    cShadowingExt* obj = new cShadowingExt;
    IAlpha* got = Query<IAlpha>(static_cast<cShadow*>(obj), IID_IAlpha);
    EXPECT_EQ(static_cast<void*>(got), static_cast<void*>(static_cast<cAlphaObj*>(obj)));
    EXPECT_NE(static_cast<void*>(got), static_cast<void*>(static_cast<cShadow*>(obj)));
    got->Release();
    static_cast<cShadow*>(obj)->Release();
}

TEST_F(ObjModel, FourInterfacesInTableOrder) {
    cFour* obj = new cFour;
    IAlpha* alpha = obj;
    EXPECT_EQ(Query<IUnknown>(alpha, IID_IUnknown), static_cast<IUnknown*>(alpha));
    EXPECT_EQ(Query<IBeta>(alpha, IID_IBeta)->Beta(), 2);
    EXPECT_EQ(Query<IGamma>(alpha, IID_IGamma)->Gamma(), 3);
    EXPECT_EQ(Query<IDelta>(alpha, IID_IDelta)->Delta(), 4);
    EXPECT_EQ(Query<IDelta>(alpha, IID_IMissing), nullptr);
    // Four successful queries on top of the first reference make 5, so this release returns 4 and
    // the loop brings the count to zero.
    EXPECT_EQ(alpha->Release(), 4u);
    for (int i = 0; i < 4; ++i)
        static_cast<IGamma*>(obj)->Release();
}

TEST_F(ObjModel, ObjectNeverHandedOutEndsWithItsScope) {
    {
        cAlphaBeta onStack;
        // The count is raised and left there. Releasing it to zero would delete an object that was
        // not made with new; here the end of the scope destroys it whatever the count.
        onStack.AddRef();
    }
    EXPECT_EQ(g_Events, (std::vector<std::string>{"dtor alphabeta"}));
}

TEST_F(ObjModel, TableSearchTakesTheFirstMatchAndUnknownFromEntryZero) {
    cCTSARS<1> counter;
    int a = 0, b = 0;
    // The search only hands the stored addresses back, so plain ints will do as entries. Both
    // carry the same identifier, which makes the first match distinguishable from the second.
    const sCTInterfaceIIDPair table[] = {{&a, &IID_IBeta}, {&b, &IID_IBeta}};
    void* out = nullptr;
    EXPECT_EQ(counter.DoQueryInterface(IID_IBeta, &out, table, 2), S_OK);
    EXPECT_EQ(out, &a);
    EXPECT_EQ(counter.DoQueryInterface(IID_IUnknown, &out, table, 2), S_OK);
    EXPECT_EQ(out, &a);
    EXPECT_EQ(counter.DoQueryInterface(IID_IAlpha, &out, table, 2), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    // The two successful queries raised the count from 1 to 3 and the failed one added nothing, so
    // one release leaves 2.
    EXPECT_EQ(counter.DoRelease(), 2u);
}

}  // namespace
