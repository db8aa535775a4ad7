/*
 * For each class and parameter, sets a value through IModuleConfig, commits it and reads it back.
 * An accepted value must become the committed one; a refused value must leave the earlier one in
 * place. SetDefState is then checked to stage the defaults, with no change to what GetValue
 * returns until CommitChanges, after which the value read first comes back. For parameters the
 * class does not report as supported, only the SetValue result is checked.
 */
#include "TestGraph.h"

#include "platform/com/CClassRegistry.h"
#include "platform/graph/ModuleParameterIds.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vidlume;
using namespace vidlume::test;

// The parameters as the format handlers pass them are taken; values no component could honour,
// wrong kinds and unknown parameters are refused, and nothing refused reaches the committed value.
TEST(ModuleParametersTest, TakesSensibleValuesAndRefusesTheRest)
{
    // An identifier outside the parameter ids, used for the unknown-parameter case.
    const Guid unknown = MakeGuid("00000000-1111-2222-3333-444444444444");
    struct Case {
        CLSID clsid;
        Guid parameter;
        VARIANT value;
        HRESULT expected;
    };
    // The refusals cover values out of range, a wrong VARIANT kind (R8 for a width, I4 for the
    // rate code) and a parameter that belongs to another class.
    const Case cases[] = {
        { CLSID_H264Decoder, PARAM_DecoderTimestampMode, VARIANT::UI4(2), S_OK },
        { CLSID_H264Decoder, PARAM_DecoderTimestampMode, VARIANT::UI4(3), E_INVALIDARG },
        { CLSID_H264Decoder, PARAM_DecoderFrameRate, VARIANT::R8(29.97), S_OK },
        { CLSID_H264Decoder, PARAM_DecoderFrameRate, VARIANT::R8(std::numeric_limits<double>::infinity()), E_INVALIDARG },
        { CLSID_H264Decoder, PARAM_DecoderFrameRate, VARIANT::R8(-25), E_INVALIDARG },
        { CLSID_H264Decoder, unknown, VARIANT::UI4(1), E_INVALIDARG },
        { CLSID_VideoResizer, PARAM_ResizeMode, VARIANT::UI4(1), S_OK },
        { CLSID_VideoResizer, PARAM_ResizeMode, VARIANT::UI4(2), E_INVALIDARG },
        { CLSID_VideoResizer, PARAM_ResizeWidth, VARIANT::UI4(1920), S_OK },
        { CLSID_VideoResizer, PARAM_ResizeWidth, VARIANT::UI4(100000), E_INVALIDARG },
        { CLSID_VideoResizer, PARAM_ResizeWidth, VARIANT::R8(640), E_INVALIDARG },
        { CLSID_FrameRateConverter, PARAM_FrameRateCode, VARIANT::UI4(4294964299u), S_OK },
        { CLSID_FrameRateConverter, PARAM_FrameRateCode, VARIANT::UI4(2500), S_OK },
        { CLSID_FrameRateConverter, PARAM_FrameRateCode, VARIANT::I4(-2500), E_INVALIDARG },
        { CLSID_SampleRateConverter, PARAM_SampleRate, VARIANT::UI4(44100), S_OK },
        { CLSID_SampleRateConverter, PARAM_SampleRate, VARIANT::UI4(7), E_INVALIDARG },
        { CLSID_SampleRateConverter, PARAM_FrameRateCode, VARIANT::UI4(2500), E_INVALIDARG },
    };
    // Constructing a TestGraph runs the one-time class registration that CoCreateInstance below
    // relies on.
    TestGraph g; // registers the classes
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clsid.ToString() + " " + c.parameter.ToString());
        ComPtr<IModuleConfig> config;
        ASSERT_EQ(CoCreateInstance(c.clsid, &config), S_OK);
        VARIANT before;
        // A fresh instance holds its default. That value is both what must remain after a refusal
        // and what SetDefState must bring back.
        const bool known = config->IsSupported(c.parameter) == S_OK;
        if (known) {
            ASSERT_EQ(config->GetValue(c.parameter, &before), S_OK);
        }
        EXPECT_EQ(config->SetValue(c.parameter, c.value), c.expected);
        // CommitChanges is expected to succeed even when SetValue refused the value.
        EXPECT_EQ(config->CommitChanges(), S_OK);
        if (!known)
            continue;
        VARIANT after;
        ASSERT_EQ(config->GetValue(c.parameter, &after), S_OK);
        // Comparing through AsDouble lets the UI4, I4 and R8 cases share one check.
        EXPECT_EQ(after.AsDouble(), c.expected == S_OK ? c.value.AsDouble() : before.AsDouble());
        // Defaults come back only with a commit.
        EXPECT_EQ(config->SetDefState(), S_OK);
        ASSERT_EQ(config->GetValue(c.parameter, &after), S_OK);
        EXPECT_EQ(after.AsDouble(), c.expected == S_OK ? c.value.AsDouble() : before.AsDouble());
        EXPECT_EQ(config->CommitChanges(), S_OK);
        ASSERT_EQ(config->GetValue(c.parameter, &after), S_OK);
        EXPECT_EQ(after.AsDouble(), before.AsDouble());
    }
}
