#pragma once
// The titles the video DVD source reads from a disc (a folder or an image given as drive E:),
// each as the page describes it: two discs with the same list hold the same titles.

#include "devices/CVideoDVDSrcDev.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace vidlume::test {

inline QStringList DescribeDvdTitles(const QString& disc)
{
    qputenv("VIDLUME_DRIVES", ("E=optical:" + disc).toUtf8());
    CVideoDVDSrcDev device(nullptr);
    EXPECT_TRUE(device.ReadDisc()) << disc.toStdString();
    QStringList described;
    for (int i = 0; i < device.GetTitleCount(); ++i)
        described << CVideoDVDSrcDev::DescribeTitle(*device.GetTitle(i), i);
    return described;
}

} // namespace vidlume::test
