/*
 * Exercises the COM-style layer: GUID parsing and formatting, reference-counted objects built from
 * CComObject and reached through ComPtr::As and QueryInterface, the process-wide CClassRegistry
 * with CoCreateInstance, and the HRESULT helpers. The interfaces and CSquare in the anonymous
 * namespace are shared fixtures. g_alive counts live CSquare instances, so each test can prove
 * that its objects were freed. The registry is a singleton, so its test removes what it registers
 * before it ends.
 */
#include "platform/com/CClassRegistry.h"
#include "platform/com/CComObject.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>

using namespace vidlume;

namespace {

struct IShape : IUnknown {
    // MakeGuid accepts the braced form here and the bare form below.
    static constexpr IID kIid = MakeGuid("{11111111-2222-3333-4444-555555555555}");
    virtual int Corners() = 0;
};
struct IPolygon : IShape {
    // CSquare lists only IPolygon and IColored, so a query for IShape must succeed through this
    // derivation and its Base alias.
    static constexpr IID kIid = MakeGuid("11111111-2222-3333-4444-555555555556");
    using Base = IShape;
    virtual int Sides() = 0;
};
struct IColored : IUnknown {
    static constexpr IID kIid = MakeGuid("11111111-2222-3333-4444-555555555557");
    virtual int Color() = 0;
};

// Nothing implements this interface; it provides the failing case for QueryInterface.
struct IOther : IUnknown {
    static constexpr IID kIid = MakeGuid("99999999-0000-0000-0000-000000000000");
};

// Incremented and decremented by CSquare, so a zero after a scope shows that the last release
// deleted the object.
int g_alive = 0;

class CSquare final : public CComObject<IPolygon, IColored> {
public:
    CSquare() { ++g_alive; }
    ~CSquare() override { --g_alive; }
    int Corners() override { return 4; }
    int Sides() override { return 4; }
    int Color() override { return 7; }
};

constexpr CLSID CLSID_Square = MakeGuid("AAAAAAAA-0000-0000-0000-000000000001");
constexpr CLSID CLSID_Circle = MakeGuid("AAAAAAAA-0000-0000-0000-000000000002");
constexpr Guid kShapes = MakeGuid("BBBBBBBB-0000-0000-0000-000000000000");

} // namespace

TEST(GuidTest, ParsesAndFormats)
{
    struct Case {
        const char* text;
        bool valid;
        const char* canonical;
    };
    // Invalid inputs cover a misplaced dash, one digit short, an unclosed brace, a non-hex digit
    // and the empty string. Valid ones show that braces and lower case are accepted, but output is
    // always upper case without braces.
    const Case cases[] = {
        { "8670C736-F614-427B-8ADA-BBADC587194B", true, "8670C736-F614-427B-8ADA-BBADC587194B" },
        { "{8670c736-f614-427b-8ada-bbadc587194b}", true, "8670C736-F614-427B-8ADA-BBADC587194B" },
        { "00000000-0000-0000-C000-000000000046", true, "00000000-0000-0000-C000-000000000046" },
        { "8670C736F614-427B-8ADA-BBADC587194B-", false, "" },
        { "8670C736-F614-427B-8ADA-BBADC587194", false, "" },
        { "{8670C736-F614-427B-8ADA-BBADC587194B", false, "" },
        { "8670C736-F614-427B-8ADA-BBADC587194G", false, "" },
        { "", false, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto g = Guid::Parse(c.text);
        // ASSERT ends the whole test on a mismatch, so g is never dereferenced when it is empty.
        ASSERT_EQ(g.has_value(), c.valid);
        if (c.valid) {
            EXPECT_EQ(g->ToString(), c.canonical);
            // Reparsing the canonical text must give back an equal Guid.
            EXPECT_EQ(Guid::Parse(g->ToString()), g);
        }
    }
    // The field order matters: data1 is the first eight digits, data4 the last eight bytes.
    constexpr Guid g = MakeGuid("E436EB86-524F-11CE-9F53-0020AF0BA770");
    // static_assert shows that MakeGuid can run at compile time.
    static_assert(g.data1 == 0xE436EB86 && g.data2 == 0x524F && g.data3 == 0x11CE);
    static_assert(g.data4[0] == 0x9F && g.data4[7] == 0x70);
}

TEST(GuidTest, FourCCSubtypes)
{
    // Both the text form and the integer form fill the first eight digits and keep the same fixed
    // tail.
    EXPECT_EQ(Guid::FromFourCC("H264").ToString(), "34363248-0000-0010-8000-00AA00389B71");
    EXPECT_EQ(Guid::FromFourCC(0x00FF).ToString(), "000000FF-0000-0010-8000-00AA00389B71");
    // Codes are compared case-sensitively, so these two give different GUIDs.
    EXPECT_NE(Guid::FromFourCC("avc1"), Guid::FromFourCC("AVC1"));
}

TEST(ComTest, QueryInterfaceFollowsInterfacesAndTheirBases)
{
    {
        ComPtr<IPolygon> polygon(new CSquare);
        ASSERT_EQ(g_alive, 1);

        ComPtr<IShape> shape;
        ASSERT_EQ(polygon.As(&shape), S_OK) << "a base interface is reachable";
        EXPECT_EQ(shape->Corners(), 4);
        ComPtr<IColored> colored;
        ASSERT_EQ(shape.As(&colored), S_OK);
        EXPECT_EQ(colored->Color(), 7);
        EXPECT_TRUE(IsSameObject(shape.Get(), colored.Get()));

        ComPtr<IUnknown> unknown1, unknown2;
        ASSERT_EQ(polygon.As(&unknown1), S_OK);
        ASSERT_EQ(colored.As(&unknown2), S_OK);
        EXPECT_EQ(unknown1, unknown2) << "IUnknown identity must not depend on the path";

        ComPtr<IOther> other;
        EXPECT_EQ(polygon.As(&other), E_NOINTERFACE);
        EXPECT_FALSE(other);
        // raw is set to a non-null value first, so the next check proves that a failed query
        // writes nullptr.
        void* raw = &other;
        EXPECT_EQ(polygon->QueryInterface(IOther::kIid, &raw), E_NOINTERFACE);
        EXPECT_EQ(raw, nullptr);
        // A null out-pointer is rejected with E_POINTER before any lookup.
        EXPECT_EQ(polygon->QueryInterface(IShape::kIid, nullptr), E_POINTER);

        // Copies, moves and Detach/Attach keep exactly one reference each.
        ComPtr<IPolygon> copy = polygon;
        // The move leaves copy empty, and Detach followed by Attach hands the reference over
        // without an extra AddRef or Release, so only one object exists.
        ComPtr<IPolygon> moved = std::move(copy);
        EXPECT_FALSE(copy);
        IPolygon* detached = moved.Detach();
        ComPtr<IPolygon> adopted;
        adopted.Attach(detached);
        EXPECT_EQ(g_alive, 1);
    }
    EXPECT_EQ(g_alive, 0) << "the last release deletes the object";
}

TEST(ComTest, ClassRegistryCreatesByClsidAndListsByMerit)
{
    // This instance is shared by the whole process; the test unregisters both classes at the end.
    auto& registry = CClassRegistry::Instance();
    ASSERT_EQ(registry.Register({ CLSID_Square, "square", { kShapes }, 0x200, CClassRegistry::FactoryOf<CSquare>() }), S_OK);
    // The third value is the merit: 0x600 for circle is higher than 0x200 for square.
    ASSERT_EQ(registry.Register({ CLSID_Circle, "circle", { kShapes }, 0x600,
                  [](REFIID, void**) -> HRESULT { throw std::runtime_error("broken component"); } }),
        S_OK);

    ComPtr<IShape> shape;
    EXPECT_EQ(CoCreateInstance(CLSID_Square, &shape), S_OK);
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->Corners(), 4);

    // The exception is turned into E_FAIL, and the out-pointer is cleared, which releases the
    // square it held.
    EXPECT_EQ(CoCreateInstance(CLSID_Circle, &shape), E_FAIL) << "a throwing factory is contained";
    EXPECT_FALSE(shape);
    EXPECT_EQ(CoCreateInstance(MakeGuid("AAAAAAAA-0000-0000-0000-0000000000FF"), &shape), REGDB_E_CLASSNOTREG);

    // Sorted by descending merit, so circle at 0x600 comes before square at 0x200.
    auto shapes = registry.EnumerateCategory(kShapes);
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_EQ(shapes[0].name, "circle");
    EXPECT_EQ(shapes[1].name, "square");

    // Registering a CLSID that already exists returns S_FALSE and replaces the entry; its merit of
    // 1 now puts square first.
    EXPECT_EQ(registry.Register({ CLSID_Circle, "circle 2", { kShapes }, 1, CClassRegistry::FactoryOf<CSquare>() }), S_FALSE);
    EXPECT_EQ(registry.EnumerateCategory(kShapes)[0].name, "square");
    EXPECT_EQ(registry.Register({ CLSID_Circle, "no factory", {}, 0, nullptr }), E_INVALIDARG);

    EXPECT_TRUE(registry.Unregister(CLSID_Square));
    EXPECT_TRUE(registry.Unregister(CLSID_Circle));
    // A second Unregister of the same CLSID reports false.
    EXPECT_FALSE(registry.Unregister(CLSID_Circle));
    shape.Reset();
    // Zero shows that neither the registry nor the failed creations kept an instance alive.
    EXPECT_EQ(g_alive, 0);
}

TEST(ComTest, HResultHelpers)
{
    EXPECT_TRUE(SUCCEEDED(S_FALSE));
    EXPECT_TRUE(FAILED(E_FAIL));
    EXPECT_EQ(HResultFromWin32(ERROR_ACCESS_DENIED), E_ACCESSDENIED);
    EXPECT_EQ(HResultFromWin32(ERROR_SUCCESS), S_OK);
    // Formatted as 0x followed by eight upper-case hex digits.
    EXPECT_EQ(HResultToString(E_FAIL), "0x80004005");
}

// One table for the system's errors, whichever component meets them.
TEST(ComTest, ErrnoValuesBecomeResultCodes)
{
    struct Case {
        int error;
        HRESULT expected;
    };
    const Case cases[] = {
        { 0, S_OK },
        { ENOENT, HResultFromWin32(ERROR_FILE_NOT_FOUND) },
        { ENOTDIR, HResultFromWin32(ERROR_PATH_NOT_FOUND) },
        { EEXIST, kErrorFileExists },
        { EACCES, E_ACCESSDENIED },
        { EPERM, E_ACCESSDENIED },
        { EROFS, E_ACCESSDENIED },
        { EISDIR, E_ACCESSDENIED },
        { ENOSPC, kErrorDiskFull },
        { EDQUOT, kErrorDiskFull },
        { EFBIG, kErrorFileTooLarge },
        { ENAMETOOLONG, kErrorNameTooLong },
        { EINVAL, E_INVALIDARG },
        { ENOMEM, E_OUTOFMEMORY },
        { EIO, kErrorDevice },
        { EPIPE, E_FAIL },
    };
    // The message prints the code actually produced, so a failing row can be read directly.
    for (const Case& c : cases)
        EXPECT_EQ(HResultFromErrno(c.error), c.expected) << "errno " << c.error << ": " << HResultToString(HResultFromErrno(c.error));
    // kErrorDiskFull is the Win32 code 112 wrapped as an HRESULT, and it counts as a failure.
    EXPECT_EQ(kErrorDiskFull, HResultFromWin32(112));
    EXPECT_TRUE(FAILED(kErrorDiskFull));
}
