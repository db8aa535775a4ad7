// Feeds arbitrary bytes to the reader of the stored slide show. Whatever it keeps is a slide with
// a duration a show can be rendered with.

#include "devices/CSlideShowSrcDev.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

using namespace vidlume;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    std::vector<std::unique_ptr<CSlideInfo>> slides;
    QString audio;
    if (!CSlideShowSrcDev::ReadSlideShow(text, &slides, &audio) && (!slides.empty() || !audio.isEmpty()))
        std::abort();
    for (const auto& slide : slides)
        if (!std::isfinite(slide->duration) || slide->duration <= 0 || slide->duration > 86400)
            std::abort();
    return 0;
}
