#pragma once
// The parameter GUIDs of the components' IModuleConfig: the components define their parameters
// with them, the format handlers and devices set them. Each is defined here once; what a value
// means, its kind, default and range are documented in the header of the component that has it.

#include "platform/com/Guid.h"

namespace vidlume {

// Sample-rate converter: the output rate in Hz.
constexpr Guid PARAM_SampleRate = MakeGuid("1AF02EDB-7353-4A44-B4FE-106DB15EA05C");
// Frame-rate converter: the output rate's code.
constexpr Guid PARAM_FrameRateCode = MakeGuid("7CFA24E9-81FC-41A5-928E-66B9F781B6DC");

// Video resizer: keep the aspect ratio (letterbox or pillarbox), the target size, high-definition
// output.
constexpr Guid PARAM_ResizeMode = MakeGuid("A68F13F1-CC33-436A-BCBF-0A5C95EBE27F");
constexpr Guid PARAM_ResizeWidth = MakeGuid("04B86B7E-C04B-448F-BFF5-2A50F1945ACD");
constexpr Guid PARAM_ResizeHeight = MakeGuid("32A5E96D-2AC3-4D46-BF70-431BEE62DF35");
constexpr Guid PARAM_ResizeFullHd = MakeGuid("6E7CFA3C-7395-4DF9-A3D2-7E1DBE442B42");

// Video decoders: how pictures get their times, and the frame rate that goes with it.
constexpr Guid PARAM_DecoderTimestampMode = MakeGuid("AF65371F-7E7D-40A4-A1BA-AAFD10090ACD");
constexpr Guid PARAM_DecoderFrameRate = MakeGuid("1959B33C-DB92-47EC-B466-6308D9FBC081");

// MP4 multiplexer: the file's brand, and its flags (index in front, device compatibility).
constexpr Guid PARAM_Mp4Brand = MakeGuid("67F699AE-4856-4292-99F1-BB6FDB596E43");
constexpr Guid PARAM_Mp4Flags = MakeGuid("AB50A92F-1AF8-4F03-A35B-7EDEF95AE1F0");

// Encoders. Which device the stream is for (H.264 and MPEG-4 Part 2).
constexpr Guid PARAM_EncoderDeviceOption = MakeGuid("0D6239BD-E7DC-4DDB-AB8D-C21E8AFDA71C");
// H.264: the stream is ready for an MP4 file.
constexpr Guid PARAM_AvcStream = MakeGuid("B1E3E1BF-6225-4351-862C-66989AEE22B4");
// MPEG-4 Part 2: a Simple Profile stream without B-frames.
constexpr Guid PARAM_Mpeg4Stream = MakeGuid("DE580597-4F6B-4458-84D2-6BE547B6A541");
// Rate control mode (video encoders).
constexpr Guid PARAM_RateControl = MakeGuid("CD701824-5F65-4520-8DB0-26548212808C");
// Video: bit rate in bit/s. AAC: an index into the encoder's table of bit rates.
constexpr Guid PARAM_BitRate = MakeGuid("BDD50372-38E2-4A26-BA15-482B70EE136C");

} // namespace vidlume
