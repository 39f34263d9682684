/*
 * Tests the member templates cAOM1 and cAOM3, whose constructors register a component with the
 * application object under a label, a priority and optional constraints. The application object
 * then holds a reference of its own, finds the component by interface and drives its Init and
 * Term. Both example components log such calls and their destruction to the shared g_Events, so
 * that tests can compare whole sequences. The application object has to exist before a member is
 * constructed; otherwise the member belongs to its creator alone.
 */
#include "comtools/apis/aggmember.h"

#include <gtest/gtest.h>

#include "quillon/appobj.h"
#include "test_interfaces.h"

namespace {

using Events = std::vector<std::string>;

// A small component: one interface of its own, Init and Term overridden.
class cExampleComponent : public cAOM1<IAlpha, &IID_IAlpha, 1> {
public:
    explicit cExampleComponent(const char* label = "Brush CSG", int priority = 0x8000,
                               const sCORelConstraint* constraints = nullptr)
        : cAOM1(label, priority, constraints), m_Label(label) {}
    ~cExampleComponent() override { g_Events.push_back("dtor " + m_Label); }

    HRESULT Init() override {
        g_Events.push_back("init " + m_Label);
        return S_OK;
    }
    HRESULT Term() override {
        g_Events.push_back("term " + m_Label);
        return S_OK;
    }
    int Alpha() override { return 1; }

private:
    std::string m_Label;
};

// A member with three interfaces of its own.
class cTripleComponent : public cAOM3<IBeta, &IID_IBeta, IGamma, &IID_IGamma, IDelta, &IID_IDelta> {
public:
    cTripleComponent(const char* label, int priority, const sCORelConstraint* constraints)
        : cAOM3(label, priority, constraints), m_Label(label) {}
    ~cTripleComponent() override { g_Events.push_back("dtor " + m_Label); }

    // Term is left to the template here, so that DefaultOperationsReturnZero can call the default
    // one.
    HRESULT Init() override {
        g_Events.push_back("init " + m_Label);
        return S_OK;
    }
    int Beta() override { return 2; }
    int Gamma() override { return 3; }
    int Delta() override { return 4; }

private:
    std::string m_Label;
};

class AppMember : public ::testing::Test {
protected:
    void SetUp() override {
        g_Events.clear();
        ASSERT_EQ(AppObjCreate(), S_OK);
    }
    // Members that a test has released are still held by the application object and go with it
    // here.
    void TearDown() override { AppObjDestroy(); }
};

TEST_F(AppMember, ExampleComponentRegistersOnceAndIsDrivenByTheApplicationObject) {
    cExampleComponent* component = new cExampleComponent;
    // The creator's reference and the one the application object holds.
    EXPECT_EQ(RefCount(static_cast<IAlpha*>(component)), 2u);

    IUnknown* found = _AppGetObj(IID_IAlpha);
    // The component inherits IUnknown both through ICompoundControl and through IAlpha, so the
    // cast has to name the path; the lookup returns the IAlpha one.
    ASSERT_EQ(found, static_cast<IUnknown*>(static_cast<IAlpha*>(component)));
    EXPECT_EQ(static_cast<IAlpha*>(found)->Alpha(), 1);
    found->Release();

    EXPECT_EQ(AppObjInit(), S_OK);
    EXPECT_EQ(g_Events, (Events{"init Brush CSG"}));
    EXPECT_EQ(AppObjTerm(), S_OK);
    EXPECT_EQ(g_Events, (Events{"init Brush CSG", "term Brush CSG"}));

    // Gives up the creator's reference. The application object still holds one, so no dtor event
    // follows until AppObjDestroy.
    static_cast<IAlpha*>(component)->Release();
    EXPECT_EQ(g_Events.size(), 2u);
    EXPECT_EQ(AppObjDestroy(), S_OK);
    EXPECT_EQ(g_Events, (Events{"init Brush CSG", "term Brush CSG", "dtor Brush CSG"}));
}

TEST_F(AppMember, RegistrationKeepsTheApplicationObjectReferenceItFetched) {
    IUnknown* app = _AppGetObj(IID_IUnknown);
    ASSERT_NE(app, nullptr);
    const ULONG before = RefCount(app);
    cExampleComponent* component = new cExampleComponent;
    // The member keeps one reference to the application object after registering. The count is
    // compared with the earlier one, so references held by others do not matter.
    EXPECT_EQ(RefCount(app), before + 1);
    static_cast<ICompoundControl*>(component)->Release();
    app->Release();
}

TEST_F(AppMember, LabelPriorityAndConstraintsReachTheApplicationObject) {
    // The constraint names the other member by its label, so it can be given before that member
    // exists.
    const sCORelConstraint afterWorldRep[] = {{1, "Editor WorldRep"}, {0, nullptr}};
    cTripleComponent* relations = new cTripleComponent("Brush Relation Manager", 0x8000, afterWorldRep);
    cExampleComponent* worldRep = new cExampleComponent("Editor WorldRep", 0x4000);
    cExampleComponent* csg = new cExampleComponent("Brush CSG", 0x8000);
    AppObjInit();
    // The constrained member was created first but is initialised last, behind the label it names,
    // although its own number is 0x8000 and the other's is 0x4000.
    EXPECT_EQ(g_Events, (Events{"init Brush CSG", "init Editor WorldRep", "init Brush Relation Manager"}));
    static_cast<ICompoundControl*>(relations)->Release();
    static_cast<ICompoundControl*>(worldRep)->Release();
    static_cast<ICompoundControl*>(csg)->Release();
}

TEST_F(AppMember, ThreeInterfaceMemberRegistersEachPairButNotItsControl) {
    cTripleComponent* member = new cTripleComponent("Brush Relation Manager", 0x8000, nullptr);
    // Two and not four: the three interfaces are registered together on a single reference, next
    // to the creator's.
    EXPECT_EQ(RefCount(static_cast<IBeta*>(member)), 2u);
    struct sCase {
        const IID* iid;
        IUnknown* part;
    };
    const sCase cases[] = {{&IID_IBeta, static_cast<IBeta*>(member)},
                           {&IID_IGamma, static_cast<IGamma*>(member)},
                           {&IID_IDelta, static_cast<IDelta*>(member)}};
    for (const sCase& c : cases) {
        IUnknown* found = _AppGetObj(*c.iid);
        // Each interface part has its own address within the object, and the lookup must return
        // the part filed under that identifier.
        EXPECT_EQ(found, c.part);
        if (found)
            found->Release();
    }
    // The application object drives the member through its control interface but does not offer
    // that interface to lookups.
    EXPECT_EQ(_AppGetObj(IID_ICompoundControl), nullptr);
    static_cast<ICompoundControl*>(member)->Release();
}

TEST_F(AppMember, QueryInterfaceAnswersOnlyFromTheMember) {
    cExampleComponent* component = new cExampleComponent;
    cTripleComponent* other = new cTripleComponent("Other", 0x8000, nullptr);
    ICompoundControl* control = component;

    void* unknown = nullptr;
    void* asControl = nullptr;
    void* own = nullptr;
    // Starts non-null so that the check below proves that a failed query clears the pointer.
    void* foreign = reinterpret_cast<void*>(1);
    EXPECT_EQ(control->QueryInterface(IID_IUnknown, &unknown), S_OK);
    EXPECT_EQ(control->QueryInterface(IID_ICompoundControl, &asControl), S_OK);
    EXPECT_EQ(static_cast<IAlpha*>(component)->QueryInterface(IID_IAlpha, &own), S_OK);
    // A query for IUnknown through the control part gives that part itself, so the two answers can
    // be compared as object identity; IAlpha has an answer of its own.
    EXPECT_EQ(unknown, asControl);
    EXPECT_EQ(asControl, static_cast<void*>(control));
    EXPECT_EQ(own, static_cast<void*>(static_cast<IAlpha*>(component)));
    // The application object has IBeta, but the member does not forward.
    EXPECT_EQ(control->QueryInterface(IID_IBeta, &foreign), E_NOINTERFACE);
    EXPECT_EQ(foreign, nullptr);
    // The three successful queries each added a reference to give back; the failed one added none.
    for (void* p : {unknown, asControl, own})
        static_cast<IUnknown*>(p)->Release();

    control->Release();
    static_cast<IBeta*>(other)->Release();
}

TEST_F(AppMember, DefaultOperationsReturnZero) {
    cTripleComponent* member = new cTripleComponent("Brush Mesh Manager", 0x8000, nullptr);
    ICompoundControl* control = member;
    EXPECT_EQ(control->Connect(), 0);
    EXPECT_EQ(control->PostConnect(), 0);
    EXPECT_EQ(control->Term(), 0);
    EXPECT_EQ(control->Disconnect(), 0);
    // Still the creator's reference and the application object's: the default Disconnect does not
    // undo the registration.
    EXPECT_EQ(RefCount(control), 2u);
    control->Release();
}

// A plain TEST, because the AppMember fixture would create an application object; g_Events
// therefore has to be cleared by hand.
TEST(AppMemberWithoutApplicationObject, ConstructionCompletesAndTheCreatorOwnsTheMember) {
    g_Events.clear();
    cExampleComponent* component = new cExampleComponent;
    EXPECT_EQ(RefCount(static_cast<IAlpha*>(component)), 1u);
    // The constructor cannot return a failure, so registration is tried again openly. It fails
    // without taking a reference, which makes the release below the last one.
    EXPECT_EQ(component->AddToAppObj("Brush CSG", 0x8000, nullptr), E_FAIL);
    static_cast<IAlpha*>(component)->Release();
    EXPECT_EQ(g_Events, (Events{"dtor Brush CSG"}));
}

}  // namespace
