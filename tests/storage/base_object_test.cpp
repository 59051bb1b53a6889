#include <gtest/gtest.h>

#include <string>

#include "runtime/storage/base_object.h"
#include "runtime/storage/storage_buf.h"
#include "slot_of.h"

namespace {

// An object with a few properties of different kinds.
class CSampleObject : public CBaseObject {
public:
    void DeletingDestructor(UINT flags) override {
        ++*destroyed;
        this->~CSampleObject();
        if (flags & 1)
            ::operator delete(this);
    }
    std::string* GetName(std::string* out) override {
        *out = "sample";
        return out;
    }
    void Exchange(CStorage* storage) override {
        storage->ExchangeInt("time", &time, 1, 99, "Minutes");
        storage->ExchangeString("name", &name, 0, 99, "");
        storage->ExchangeIntArray("cameras", cameras, 4, 0, 511, "Cameras");
        storage->ExchangeBool("enabled", &enabled, "Enabled");
    }

    int time = 5;
    std::string name = "Front";
    int cameras[4] = {0, 1, 2, 3};
    BOOL enabled = TRUE;
    int* destroyed = nullptr;
};

// An object that moves the prefix itself, as a container of records does:
// its keys read "<name>.layout<i>.<key>".
class CLayoutsObject : public CBaseObject {
public:
    void DeletingDestructor(UINT flags) override {
        this->~CLayoutsObject();
        if (flags & 1)
            ::operator delete(this);
    }
    std::string* GetName(std::string* out) override {
        *out = "surface64";
        return out;
    }
    std::string* GetHelp(std::string* out) override {
        *out = "Display surface.";
        return out;
    }
    void Exchange(CStorage* storage) override {
        std::string name;
        storage->SetPrefix(GetName(&name)->c_str());
        for (int i = 0; i < 2; ++i) {
            storage->SetPrefix((name + ".layout" + std::to_string(i)).c_str());
            storage->ExchangeInt("time", &times[i], 1, 99, "");
        }
    }
    int times[2] = {10, 20};
};

TEST(BaseObject, HelpDescriptionAndValue) {
    CSampleObject object;
    std::string text = "untouched";
    EXPECT_EQ("There is no help for this object.", *object.GetHelp(&text));

    EXPECT_TRUE(object.DescribeProperty("time", &text));
    EXPECT_EQ("<1,99> Minutes", text);
    EXPECT_TRUE(object.DescribeProperty("cameras", &text));
    EXPECT_EQ("[Array[4]] Cameras", text);
    EXPECT_FALSE(object.DescribeProperty("missing", &text));
    EXPECT_EQ("", text);

    EXPECT_TRUE(object.GetProperty("time", &text));
    EXPECT_EQ("5", text);
    EXPECT_TRUE(object.GetProperty("cameras", &text));
    EXPECT_EQ("0,1,2,3", text);
    EXPECT_TRUE(object.GetProperty("enabled", &text));
    EXPECT_EQ("On", text);
    EXPECT_FALSE(object.GetProperty("missing", &text));
}

TEST(BaseObject, SetPropertyChecksAndReports) {
    CSampleObject object;
    EXPECT_TRUE(object.SetProperty("time", " 42 "));
    EXPECT_EQ(42, object.time);
    EXPECT_FALSE(object.SetProperty("time", "120"));
    EXPECT_EQ(42, object.time);
    EXPECT_TRUE(object.SetProperty("enabled", "OFF "));
    EXPECT_FALSE(object.enabled);
    EXPECT_FALSE(object.SetProperty("enabled", "yes"));
    EXPECT_FALSE(object.enabled);
    EXPECT_TRUE(object.SetProperty("cameras", "9,700,8,7"));
    EXPECT_EQ(511, object.cameras[1]);
    EXPECT_FALSE(object.SetProperty("cameras", "1,2,3"));
    EXPECT_EQ(9, object.cameras[0]);
    // No exchange takes a key the object does not have.
    EXPECT_FALSE(object.SetProperty("missing", "1"));
    EXPECT_TRUE(object.SetProperty("name", ""));
    EXPECT_EQ("", object.name);
}

TEST(BaseObject, ObjectThatMovesThePrefix) {
    CLayoutsObject object;
    std::string text;
    EXPECT_EQ("Display surface.", *object.GetHelp(&text));
    EXPECT_TRUE(object.GetProperty("layout1.time", &text));
    EXPECT_EQ("20", text);
    EXPECT_TRUE(object.DescribeProperty("layout0.time", &text));
    EXPECT_EQ("<1,99> ", text);
    EXPECT_TRUE(object.SetProperty("layout0.time", "7"));
    EXPECT_EQ(7, object.times[0]);
    EXPECT_EQ(20, object.times[1]);
    EXPECT_FALSE(object.SetProperty("layout0.time", "0"));
    EXPECT_EQ(7, object.times[0]);
    EXPECT_FALSE(object.SetProperty("time", "7")) << "a key without its layout is taken by no exchange";
}

TEST(BaseObject, DeletingDestructorFreesTheObject) {
    int destroyed = 0;
    CSampleObject* object = new CSampleObject;
    object->destroyed = &destroyed;
    static_cast<CBaseObject*>(object)->DeletingDestructor(1);
    EXPECT_EQ(1, destroyed);
}

TEST(PropertyStoreTables, SlotOrder) {
    EXPECT_EQ(0, SlotOf(&CBaseObject::DeletingDestructor));
    EXPECT_EQ(1, SlotOf(&CBaseObject::GetName));
    EXPECT_EQ(2, SlotOf(&CBaseObject::DescribeProperty));
    EXPECT_EQ(3, SlotOf(&CBaseObject::GetHelp));
    EXPECT_EQ(4, SlotOf(&CBaseObject::SetProperty));
    EXPECT_EQ(5, SlotOf(&CBaseObject::GetProperty));
    EXPECT_EQ(6, SlotOf(&CBaseObject::Exchange));

    EXPECT_EQ(0, SlotOf(&CStorage::DeletingDestructor));
    EXPECT_EQ(1, SlotOf(&CStorage::SetPrefix));
    EXPECT_EQ(2, SlotOf(&CStorage::GetPrefix));
    EXPECT_EQ(3, SlotOf(&CStorage::Reserved));
    EXPECT_EQ(4, SlotOf(&CStorage::ExchangeDword));
    EXPECT_EQ(5, SlotOf(&CStorage::ExchangeWord));
    EXPECT_EQ(6, SlotOf(&CStorage::ExchangeInt));
    EXPECT_EQ(7, SlotOf(&CStorage::ExchangeUInt));
    EXPECT_EQ(8, SlotOf(&CStorage::ExchangeDouble));
    EXPECT_EQ(9, SlotOf(&CStorage::ExchangeBool));
    EXPECT_EQ(10, SlotOf(&CStorage::ExchangeString));
    EXPECT_EQ(11, SlotOf(&CStorage::ExchangeBitSet));
    EXPECT_EQ(12, SlotOf(&CStorage::ExchangeIndexList));
    EXPECT_EQ(13, SlotOf(&CStorage::ExchangeBinary));
    EXPECT_EQ(14, SlotOf(&CStorage::ExchangeProtectedBinary));
    EXPECT_EQ(15, SlotOf(&CStorage::ExchangeIntArray));
}

}  // namespace
