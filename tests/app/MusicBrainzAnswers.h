#pragma once
// Answers as the music database's web service writes them (its ws/2 XML schema), for a local
// server standing in for it.

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

namespace vidlume::test {

inline QByteArray Credit(const QByteArray& name, const QByteArray& join = {})
{
    return "<name-credit" + (join.isEmpty() ? QByteArray() : " joinphrase=\"" + join + "\"") + "><artist id=\"a\"><name>" + name
        + "</name><sort-name>" + name + "</sort-name></artist></name-credit>";
}

// A release as the service writes it in a disc's answer; each track (title, own artist or empty).
// The disc is the second medium of the release, after another disc of the set.
inline QByteArray ReleaseXml(const QByteArray& id, const QByteArray& title, const QByteArray& credit, const QString& discId,
    const std::vector<std::pair<QByteArray, QByteArray>>& tracks)
{
    QByteArray xml = "<release id=\"" + id + "\"><title>" + title + "</title><status>Official</status><artist-credit>" + credit
        + "</artist-credit><date>2004-05-17</date><medium-list count=\"2\">"
        + "<medium><position>1</position><disc-list count=\"1\"><disc id=\"other\"/></disc-list><track-list count=\"1\" offset=\"0\">"
          "<track id=\"t0\"><position>1</position><number>1</number><recording id=\"r0\"><title>Not This</title></recording></track>"
          "</track-list></medium>"
        + "<medium><position>2</position><disc-list count=\"1\"><disc id=\"" + discId.toLatin1() + "\"><sectors>700</sectors></disc></disc-list>"
        + "<track-list count=\"" + QByteArray::number(int(tracks.size())) + "\" offset=\"0\">";
    int position = 1;
    // Written in reverse: the positions order them.
    for (auto it = tracks.rbegin(); it != tracks.rend(); ++it) {
        const int n = int(tracks.size()) - (position++) + 1;
        xml += "<track id=\"t" + QByteArray::number(n) + "\"><position>" + QByteArray::number(n) + "</position><number>" + QByteArray::number(n)
            + "</number><recording id=\"r\"><title>" + it->first + "</title>"
            + (it->second.isEmpty() ? QByteArray() : "<artist-credit>" + Credit(it->second) + "</artist-credit>") + "</recording></track>";
    }
    return xml + "</track-list></medium></medium-list></release>";
}

inline QByteArray Answer(const QString& discId, const std::vector<QByteArray>& releases)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><metadata xmlns=\"http://musicbrainz.org/ns/mmd-2.0#\"><disc id=\"" + discId.toLatin1()
        + "\"><sectors>700</sectors><release-list count=\"" + QByteArray::number(int(releases.size())) + "\">";
    for (const QByteArray& release : releases)
        xml += release;
    return xml + "</release-list></disc></metadata>";
}

// The path the service answers a disc's lookup at.
inline QString DiscPath(const QString& discId)
{
    return "/ws/2/discid/" + discId + "?inc=artists+recordings";
}

} // namespace vidlume::test
