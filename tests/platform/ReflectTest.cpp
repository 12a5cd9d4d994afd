/*
 * Checks the reflection layer, which turns registered fields into JSON and back, calls methods
 * with JSON arguments and creates classes by name. The sample types declare themselves with a
 * macro in the class body, and the registrations further down list the fields and their keys.
 * Reading goes through a JsonReader, which holds the error and the path to the value that caused
 * it. The last test covers the parser's limit on nesting.
 */
#include "platform/reflect/TypeBuilder.hpp"
#include "support/EngineFixture.hpp"

namespace ih::test {
namespace {

// Angry is 3 rather than 1, so mixing up a value with its position in the list would show.
enum class Mood { Calm = 0, Angry = 3 };

struct Inner {
    IH_RECORD(Inner)
public:
    int count = 1;
    std::string label = "x";
};

// The defaults are mostly not zero, so a field that was reset is told apart from one left alone.
// The members together cover each kind of value the tests read and write.
struct Record {
    IH_RECORD(Record)
public:
    bool flag = false;
    int number = 5;
    float ratio = 0.1f;
    std::string name = "default";
    Mood mood = Mood::Calm;
    Vec3 where{1, 2, 3};
    Color tint = Color::White();
    Inner inner;
    std::vector<int> list{1, 2};
    std::vector<Inner> records;
    int notSaved = 9;
};

class Base : public Reflectable {
    IH_CLASS(Base, Reflectable)
public:
    int baseField = 1;
};

class Derived : public Base {
    IH_CLASS(Derived, Base)
public:
    int derivedField = 2;
    // Not registered, so it stays out of the JSON; it only shows that Poke ran.
    int calls = 0;
    void Poke(int by) { calls += by; }
};

}  // namespace
}  // namespace ih::test

// These names are accepted when reading and are listed in this order in the error for an unknown
// one.
IH_ENUM(ih::test::Mood, Calm, Angry)

IH_TYPE(ih::test::Inner) {
    t.Field("count", &ih::test::Inner::count);
    t.Field("label", &ih::test::Inner::label);
}
IH_TYPE(ih::test::Record) {
    using R = ih::test::Record;
    t.Field("flag", &R::flag);
    t.Field("number", &R::number);
    t.Field("ratio", &R::ratio);
    t.Field("name", &R::name);
    t.Field("mood", &R::mood);
    t.Field("where", &R::where);
    t.Field("tint", &R::tint);
    t.Field("inner", &R::inner);
    t.Field("list", &R::list);
    t.Field("records", &R::records);
    // A content field is read like the others but left out when the object is written.
    t.ContentField("notSaved", &R::notSaved);
}
IH_TYPE(ih::test::Base) {
    t.Field("baseField", &ih::test::Base::baseField);
}
IH_TYPE(ih::test::Derived) {
    t.Field("derivedField", &ih::test::Derived::derivedField);
    t.Method("Poke", &ih::test::Derived::Poke);
}

namespace ih::test {
namespace {

// Enums are written as numbers and whole floats keep their ".0". The ratio must come out as 0.1,
// not as the longer digits that 0.1f gets when widened to double.
TEST(Reflect, WritesCompactJsonInDeclarationOrder) {
    Record r;
    EXPECT_EQ(
        DumpJson(ToJson(r)),
        R"({"flag":false,"number":5,"ratio":0.1,"name":"default","mood":0,"where":[1.0,2.0,3.0],)"
        R"("tint":[1.0,1.0,1.0,1.0],"inner":{"count":1,"label":"x"},"list":[1,2],"records":[]})");
}

TEST(Reflect, BaseClassFieldsComeFirst) {
    Derived d;
    EXPECT_EQ(DumpJson(ToJson(d)), R"({"baseField":1,"derivedField":2})");
    EXPECT_EQ(Derived::StaticType().base, &Base::StaticType());
    // The outer namespace is dropped from the full name, and the dot stands in for "::".
    EXPECT_EQ(Derived::StaticType().fullName, "test.Derived");
}

// Keys that are missing leave the object as it was, and unknown keys are skipped whatever they
// hold. The enum is given by name here, although writing uses its number.
TEST(Reflect, ReadingAppliesOntoTheExistingObject) {
    Record r;
    r.number = 42;
    r.inner.count = 7;
    Json j;
    std::string error;
    ASSERT_TRUE(ParseJson(
        R"({"name":"new","unknown":{"deep":[1]},"inner":{"label":"y"},"mood":"Angry"})", j, error));
    JsonReader reader("test");
    ASSERT_TRUE(FromJson(r, j, reader)) << reader.Error();
    EXPECT_EQ(r.name, "new");
    EXPECT_EQ(r.number, 42);      // no key: kept
    EXPECT_EQ(r.inner.count, 7);  // nested records are applied onto too
    EXPECT_EQ(r.inner.label, "y");
    EXPECT_EQ(r.mood, Mood::Angry);
}

TEST(Reflect, RoundTripKeepsEveryValue) {
    Record a;
    a.flag = true;
    a.number = -3;
    a.ratio = 1.0f / 3.0f;
    a.name = "é\"quoted\"";
    a.mood = Mood::Angry;
    a.where = {0.5f, -1, 1e6f};
    a.tint = Color::Hex(0xB0102A);
    // The list was empty by default, so both entries have to be created while reading.
    a.records = {{2, "a"}, {3, "b"}};
    Record b;
    JsonReader reader("test");
    ASSERT_TRUE(FromJson(b, ToJson(a), reader));
    // Comparing the dumps covers the registered fields at once. The ratio is compared again by
    // itself, since one third has no exact form and must not lose a bit.
    EXPECT_EQ(DumpJson(ToJson(b)), DumpJson(ToJson(a)));
    EXPECT_EQ(b.ratio, a.ratio);
}

struct BadCase {
    const char* json;
    const char* expectedPathAndWhat;
};

class ReflectBadInput : public ::testing::TestWithParam<BadCase> {};

TEST_P(ReflectBadInput, GivesOneErrorWithPathAndExpectation) {
    Record r;
    Json j;
    std::string error;
    // The text has to parse, so that the failure below comes from applying the values and not from
    // the parser.
    ASSERT_TRUE(ParseJson(GetParam().json, j, error));
    JsonReader reader("file.json");
    EXPECT_FALSE(FromJson(r, j, reader));
    EXPECT_NE(reader.Error().find(GetParam().expectedPathAndWhat), std::string::npos)
        << reader.Error();
    // rfind with position 0 matches only at the start, so the message must begin with the name
    // given to the reader.
    EXPECT_EQ(reader.Error().rfind("file.json: at ", 0), 0u) << reader.Error();
}

// Values are not converted to fit: the text "5" is no integer, 1 is no boolean, and 1e12 is
// refused because it does not fit an int. An error in a list carries the index, so the second
// record is records[1].
INSTANTIATE_TEST_SUITE_P(
    Cases, ReflectBadInput,
    ::testing::Values(BadCase{R"({"number":"5"})",
                              "at number: expected an integer, found a string"},
                      BadCase{R"({"number":1.5})", "at number: expected an integer"},
                      BadCase{R"({"number":1e12})", "at number: expected an integer"},
                      BadCase{R"({"flag":1})", "at flag: expected true or false"},
                      BadCase{R"({"mood":"Sleepy"})", "at mood: expected one of Calm, Angry"},
                      BadCase{R"({"where":[1,2]})", "at where: expected an array of 3 numbers"},
                      BadCase{R"({"tint":"#12345G"})", "at tint: expected a colour"},
                      BadCase{R"({"records":[{"count":1},{"count":"two"}]})",
                              "at records[1].count: expected an integer"},
                      BadCase{R"([1,2])", "expected an object"}));

TEST(Reflect, ContentFieldsAreReadButNotWritten) {
    Record r;
    Json j = Json::parse(R"({"notSaved": 3})");
    JsonReader reader;
    ASSERT_TRUE(FromJson(r, j, reader));
    EXPECT_EQ(r.notSaved, 3);
    EXPECT_FALSE(ToJson(r).contains("notSaved"));
}

TEST(Reflect, MethodsAreCalledWithJsonArguments) {
    Derived d;
    const MethodInfo* m = Derived::StaticType().FindMethod("Poke");
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->params.size(), 1u);
    EXPECT_EQ(m->params[0]->kind, FieldKind::Int);
    JsonReader r;
    // The arguments come as a JSON array with one entry for each parameter, here a single int. The
    // object is passed as an untyped target through MostDerived, so it must really be of the class
    // that owns the method.
    m->invoke(MostDerived(&d), Json::array({4}), r);
    EXPECT_EQ(d.calls, 4);
}

TEST(Reflect, RegistryFindsClassesByShortName) {
    EXPECT_EQ(TypeRegistry::Find("Derived"), &Derived::StaticType());
    EXPECT_EQ(TypeRegistry::Find("NoSuchClass"), nullptr);
    // create returns an owning pointer to a base type, so the cast is what proves that the right
    // class was made.
    auto made = Derived::StaticType().create();
    EXPECT_NE(dynamic_cast<Derived*>(made.get()), nullptr);
}

TEST(Json, RejectsNestingBeyondTheLimitWithoutCrashing) {
    // The brackets are never closed, so the error must speak of nesting and not of a missing end:
    // the limit has to stop the parser early. Following 100000 levels by recursion could use up
    // the stack.
    std::string deep(100000, '[');
    Json j;
    std::string error;
    EXPECT_FALSE(ParseJson(deep, j, error));
    EXPECT_NE(error.find("nesting"), std::string::npos);
    // Fixes the limit on both sides: 64 levels pass and 65 fail.
    std::string ok = std::string(64, '[') + std::string(64, ']');
    EXPECT_TRUE(ParseJson(ok, j, error)) << error;
    std::string over = std::string(65, '[') + std::string(65, ']');
    EXPECT_FALSE(ParseJson(over, j, error));
}

}  // namespace
}  // namespace ih::test
