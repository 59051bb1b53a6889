/*
 * Exercises the lifetime of reference-counted objects: how the first reference is handed out, what
 * a query answers, who destroys an object at count zero, and where the count lives once an outer
 * object is set. CTestThing raises g_destroyed in its destructor, and the fixture zeroes that
 * counter before each test, so a test reads destructions straight from it. CTestOwner notes the
 * pointer it is given and frees nothing. CTestOuter answers a different IID from CTestThing, so
 * the IID that succeeds shows which of the two objects served a query.
 */
#include <gtest/gtest.h>
#include "runtime/app/object_block.h"

// {11111111-2222-3333-4444-555555555555}
static const GUID IID_ITestThing = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
static const GUID IID_IOther = {0x99999999, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};

#undef INTERFACE
#define INTERFACE ITestThing
DECLARE_INTERFACE_(ITestThing, IUnknown) {
    STDMETHOD_(int, Value)(THIS) PURE;
};
#undef INTERFACE

static int g_destroyed;

class CTestThing : public CUnknownObject<CTestThing, ITestThing> {
public:
    static REFIID Iid() { return IID_ITestThing; }
    ~CTestThing() { ++g_destroyed; }
    int STDMETHODCALLTYPE Value() override { return 42; }
};

// An aggregating object that counts its own references.
class CTestOuter : public CUnknownObject<CTestOuter, ITestThing> {
public:
    static REFIID Iid() { return IID_IOther; }
    int STDMETHODCALLTYPE Value() override { return 7; }
};

class CTestOwner : public CObjectOwner {
public:
    void* destroyed = nullptr;
    void STDMETHODCALLTYPE Destroy(void* object) override { destroyed = object; }
};

class ObjectBlockTest : public ::testing::Test {
protected:
    void SetUp() override { g_destroyed = 0; }
};

TEST_F(ObjectBlockTest, CreatorHandsOutOneReferenceAndOneReleaseFrees) {
    // The non-null start value proves that the creator wrote the pointer; the failed-allocation
    // test relies on the same trick to see a stored null.
    ITestThing* thing = reinterpret_cast<ITestThing*>(0xdeadbeef);
    BOOL ok = CreateAndHandOver(&thing, IID_ITestThing, [] { return new (std::nothrow) CTestThing; });
    EXPECT_EQ(TRUE, ok);
    ASSERT_NE(nullptr, thing);
    EXPECT_EQ(42, thing->Value());
    EXPECT_EQ(0u, thing->Release()) << "the caller holds the only reference";
    EXPECT_EQ(1, g_destroyed);
}

TEST_F(ObjectBlockTest, CreatorWithNullOutReturnsFalseAndFreesTheObject) {
    BOOL ok = CreateAndHandOver<ITestThing>(nullptr, IID_ITestThing, [] { return new (std::nothrow) CTestThing; });
    EXPECT_EQ(FALSE, ok);
    EXPECT_EQ(1, g_destroyed);
}

TEST_F(ObjectBlockTest, CreatorWhoseAllocationFailedStoresNullAndReturnsTrue) {
    ITestThing* thing = reinterpret_cast<ITestThing*>(0xdeadbeef);
    BOOL ok = CreateAndHandOver(&thing, IID_ITestThing, []() -> CTestThing* { return nullptr; });
    EXPECT_EQ(TRUE, ok);
    EXPECT_EQ(nullptr, thing);
}

TEST_F(ObjectBlockTest, QueryInterfaceForIUnknownGivesTheObjectAndAddsAReference) {
    CTestThing thing;   // embedded objects keep deleteOnRelease 0
    thing.AddRef();
    void* out = nullptr;
    // AddRef took the count from 0 to 1 and a successful query adds one more, hence 2.
    EXPECT_EQ(S_OK, thing.QueryInterface(IID_IUnknown, &out));
    EXPECT_EQ(static_cast<void*>(&thing), out);
    EXPECT_EQ(2, thing.RefCount());
}

TEST_F(ObjectBlockTest, UnknownIidGivesNoInterfaceAndClearsTheCallersPointer) {
    CTestThing thing;
    void* out = reinterpret_cast<void*>(0xdeadbeef);
    EXPECT_EQ(E_NOINTERFACE, thing.QueryInterface(IID_IOther, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(E_POINTER, thing.NonDelegatingQueryInterface(IID_IUnknown, nullptr));
}

TEST_F(ObjectBlockTest, ObjectWithoutDeleteOnReleaseSurvivesCountZero) {
    CTestThing thing;
    thing.AddRef();
    // The count goes 0, 1, 0 on a stack object. Its destructor runs only at the end of the scope,
    // after g_destroyed has been read.
    EXPECT_EQ(0u, thing.Release());
    EXPECT_EQ(0, g_destroyed);
}

TEST_F(ObjectBlockTest, OwnerDestroysInsteadOfTheDestructor) {
    CTestOwner owner;
    CTestThing* thing = new CTestThing;
    thing->SetOwner(&owner);
    CTestThing* holder = nullptr;
    AttachNewObject(holder, thing);
    EXPECT_EQ(0u, holder->Release());
    EXPECT_EQ(static_cast<void*>(thing), owner.destroyed);
    EXPECT_EQ(0, g_destroyed);
    // The owner kept only the pointer, so the object is still allocated and the test must free it,
    // after the last check of g_destroyed.
    thing->DeletingDestructor(DELETE_FREE_MEMORY);
}

TEST_F(ObjectBlockTest, OuterWithoutDelegationAnswersItselfButCountsOnTheOuter) {
    CTestOuter outer;
    CTestThing inner;
    // With FALSE the inner object still answers queries itself, but its references are counted on
    // the outer.
    inner.SetOuter(&outer, FALSE);
    EXPECT_EQ(1u, inner.AddRef());
    EXPECT_EQ(1, outer.RefCount());
    EXPECT_EQ(0, inner.RefCount());
    void* out = nullptr;
    EXPECT_EQ(S_OK, inner.QueryInterface(IID_ITestThing, &out));
    EXPECT_EQ(static_cast<void*>(&inner), out);
    EXPECT_EQ(2, outer.RefCount());

    inner.SetOuter(&outer, TRUE);
    EXPECT_EQ(E_NOINTERFACE, inner.QueryInterface(IID_ITestThing, &out)) << "delegated to the outer, which has another IID";
    EXPECT_EQ(S_OK, inner.QueryInterface(IID_IOther, &out));
    EXPECT_EQ(static_cast<void*>(&outer), out);
}

// The outer's last Release frees the aggregate; the inner Release must not
// touch its own (freed) block afterwards.
class CAggregate : public CUnknownObject<CAggregate, ITestThing> {
public:
    static REFIID Iid() { return IID_IOther; }
    // The inner object is a member, so its memory belongs to the aggregate. With deleteOnRelease
    // set, a delete of its own would show up as a second destruction in g_destroyed.
    CAggregate() { inner.SetOuter(this); inner.Block().deleteOnRelease = TRUE; }
    int STDMETHODCALLTYPE Value() override { return 1; }
    CTestThing inner;
};

TEST_F(ObjectBlockTest, InnerReleaseReturnsOutersResultAfterOuterIsFreed) {
    CAggregate* aggregate = nullptr;
    AttachNewObject(aggregate, new CAggregate);
    ITestThing* inner = &aggregate->inner;
    // The aggregate holds the single reference from AttachNewObject, so releasing through the
    // inner pointer takes the outer's count to 0.
    EXPECT_EQ(0u, inner->Release());
    EXPECT_EQ(1, g_destroyed) << "the inner object goes with its aggregate, once";
}
