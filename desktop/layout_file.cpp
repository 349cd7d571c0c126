/*
 * Keeps the desktop's named layouts and window places, turning them into versioned XML text and
 * back. WriteLayoutFile writes a layouts root holding each named layout, then each window with its
 * own layout. ReadLayoutFile accepts only that root, skips unknown elements, drops tiles with bad
 * index or channel, and answers nullopt on malformed XML. LoadLayoutFile answers any failure with
 * an empty state, and SaveLayoutFile writes through QSaveFile.
 */
#include "desktop/layout_file.h"

#include <QFile>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>

namespace tolvik {
namespace {

// Converts between the stored UTF-16 strings and Qt's strings.
QString Q(const std::u16string& text) { return QString::fromStdU16String(text); }
std::u16string U(QStringView text) { return text.toString().toStdU16String(); }

void WriteLayout(QXmlStreamWriter& xml, const LayoutValue& layout) {
  xml.writeStartElement("layout");
  xml.writeAttribute("name", Q(layout.name));
  xml.writeAttribute("arrangement", QString::fromStdString(ArrangementName(layout.arrangement)));
  for (size_t i = 0; i < layout.tiles.size(); ++i) {
    // Empty tiles get no element; on reading they stay empty, since FitTiles sizes the tile list
    // from the arrangement.
    if (!layout.tiles[i]) continue;
    const CameraRef& camera = *layout.tiles[i];
    xml.writeEmptyElement("tile");
    // The index keeps each tile's place, so a layout with only tile 3 filled reads back with tiles
    // 0 to 2 empty.
    xml.writeAttribute("index", QString::number(i));
    xml.writeAttribute("kind", Q(camera.kind));
    xml.writeAttribute("server", Q(camera.server));
    xml.writeAttribute("port", Q(camera.port));
    xml.writeAttribute("address", Q(camera.address));
    xml.writeAttribute("channel", QString::number(camera.channel));
    // streams may be shorter than tiles; a missing entry counts as kAuto, and kAuto is never
    // written because reading falls back to it.
    const StreamChoice stream = i < layout.streams.size() ? layout.streams[i] : StreamChoice::kAuto;
    if (stream != StreamChoice::kAuto) xml.writeAttribute("stream", StreamChoiceName(stream));
  }
  xml.writeEndElement();
}

int IntAttribute(const QXmlStreamAttributes& attributes, const char* name, int fallback) {
  bool ok = false;
  // An absent or non-numeric attribute fails toInt and gives the fallback.
  const int value = attributes.value(name).toInt(&ok);
  return ok ? value : fallback;
}

// Reads the layout element the reader stands on, up to its end.
LayoutValue ReadLayout(QXmlStreamReader& xml) {
  LayoutValue layout;
  const QXmlStreamAttributes attributes = xml.attributes();
  layout.name = U(attributes.value("name"));
  // An unknown or missing arrangement becomes 2x2.
  layout.arrangement = ParseArrangement(attributes.value("arrangement").toString().toStdString())
                           .value_or(Arrangement::k2x2);
  // Sizes tiles and streams first, so the index check below runs against this arrangement's tile
  // count.
  layout.FitTiles();
  while (xml.readNextStartElement()) {
    if (xml.name() == u"tile") {
      const QXmlStreamAttributes tile = xml.attributes();
      const int index = IntAttribute(tile, "index", -1);
      const int channel = IntAttribute(tile, "channel", 0);
      // A missing index (-1), an index past the tile count, or a channel outside 0 to
      // kDeviceCameras-1 drops the tile; a missing channel means 0.
      if (index >= 0 && index < static_cast<int>(layout.tiles.size()) && channel >= 0 &&
          channel < kDeviceCameras) {
        layout.tiles[index] = CameraRef{U(tile.value("kind")), U(tile.value("server")),
                                        U(tile.value("port")), U(tile.value("address")), channel};
        layout.streams[index] = ParseStreamChoice(tile.value("stream").toString().toStdString())
                                    .value_or(StreamChoice::kAuto);
      }
    }
    // Moves past the tile's end, or past any unknown child, so the next read sees the following
    // sibling; the loop ends at the layout's own end.
    xml.skipCurrentElement();
  }
  return layout;
}

}  // namespace

// Shrinking drops tiles past the new count; growing adds empty tiles with kAuto streams.
void LayoutValue::FitTiles() {
  tiles.resize(TileCount(arrangement));
  streams.resize(tiles.size(), StreamChoice::kAuto);
}

const LayoutValue* DesktopState::FindLayout(const std::u16string& name) const {
  for (const LayoutValue& layout : layouts) {
    // The first match wins; PutLayout replaces by name, so names stay unique through it.
    if (layout.name == name) return &layout;
  }
  return nullptr;
}

void DesktopState::PutLayout(const LayoutValue& layout) {
  for (LayoutValue& existing : layouts) {
    if (existing.name == layout.name) {
      // A replaced layout keeps its position in the list.
      existing = layout;
      return;
    }
  }
  layouts.push_back(layout);
}

bool DesktopState::RemoveLayout(const std::u16string& name) {
  const auto before = layouts.size();
  // Removes every layout of that name; true if at least one went.
  std::erase_if(layouts, [&name](const LayoutValue& layout) { return layout.name == name; });
  return layouts.size() != before;
}

std::string WriteLayoutFile(const DesktopState& state) {
  QByteArray bytes;
  QXmlStreamWriter xml(&bytes);
  xml.setAutoFormatting(true);
  xml.writeStartDocument();
  xml.writeStartElement("layouts");
  // The version is written, but ReadLayoutFile does not read it.
  xml.writeAttribute("version", "1");
  for (const LayoutValue& layout : state.layouts) WriteLayout(xml, layout);
  for (const WindowPlace& window : state.windows) {
    xml.writeStartElement("window");
    xml.writeAttribute("screen", QString::fromStdString(window.screen));
    xml.writeAttribute("x", QString::number(window.x));
    xml.writeAttribute("y", QString::number(window.y));
    xml.writeAttribute("width", QString::number(window.width));
    xml.writeAttribute("height", QString::number(window.height));
    // Reading counts only "1" as full screen.
    xml.writeAttribute("full", window.fullScreen ? "1" : "0");
    WriteLayout(xml, window.layout);
    xml.writeEndElement();
  }
  xml.writeEndElement();
  xml.writeEndDocument();
  return bytes.toStdString();
}

std::optional<DesktopState> ReadLayoutFile(const std::string& text) {
  QXmlStreamReader xml(QByteArray::fromStdString(text));
  // Empty text or any other root element is not a layout file.
  if (!xml.readNextStartElement() || xml.name() != u"layouts") return std::nullopt;
  DesktopState state;
  while (xml.readNextStartElement()) {
    if (xml.name() == u"layout") {
      state.layouts.push_back(ReadLayout(xml));
    } else if (xml.name() == u"window") {
      WindowPlace window;
      const QXmlStreamAttributes attributes = xml.attributes();
      window.screen = attributes.value("screen").toString().toStdString();
      window.x = IntAttribute(attributes, "x", 0);
      window.y = IntAttribute(attributes, "y", 0);
      // Negative sizes become 0.
      window.width = std::max(0, IntAttribute(attributes, "width", 0));
      window.height = std::max(0, IntAttribute(attributes, "height", 0));
      window.fullScreen = attributes.value("full") == u"1";
      // A window without a layout child keeps empty tiles sized for the default arrangement.
      window.layout.FitTiles();
      while (xml.readNextStartElement()) {
        if (xml.name() == u"layout") {
          // A second layout element inside one window replaces the first.
          window.layout = ReadLayout(xml);
        } else {
          xml.skipCurrentElement();
        }
      }
      state.windows.push_back(window);
    } else {
      xml.skipCurrentElement();
    }
  }
  // An XML error found anywhere, such as text cut short, rejects the whole file rather than
  // keeping what was read before it.
  if (xml.hasError()) return std::nullopt;
  return state;
}

DesktopState LoadLayoutFile(const std::string& path) {
  QFile file(QString::fromStdString(path));
  // A missing or unreadable file gives an empty state, the same as a broken one, so callers cannot
  // tell them apart.
  if (!file.open(QIODevice::ReadOnly)) return {};
  // A layout file is small; anything much larger is not one.
  if (file.size() > 4 * 1024 * 1024) return {};
  return ReadLayoutFile(file.readAll().toStdString()).value_or(DesktopState{});
}

bool SaveLayoutFile(const std::string& path, const DesktopState& state) {
  // QSaveFile writes a temporary file beside the target, flushes it to disk
  // and renames it over the old file on commit.
  QSaveFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly)) return false;
  const std::string bytes = WriteLayoutFile(state);
  if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
      static_cast<qint64>(bytes.size())) {
    // Discards the temporary file, leaving any old file at the path as it was.
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

}  // namespace tolvik
