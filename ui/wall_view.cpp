#include "ui/wall_view.h"

#include <algorithm>

#include "platform/kernel.h"
#include "platform/text_converter.h"
#include "protocol/stream_source.h"
#include "shell/session_settings.h"
#include "shell/status_texts.h"
#include "stream/supervised_source.h"
#include "ui/player_view_observer.h"
#include "ui/wall_layout.h"

namespace tolvik {
namespace {

constexpr uint16_t kSeparator = 0x8410;  // mid grey
constexpr int kTextHeight = 16;

// Half brightness, each RGB565 component halved.
uint16_t Dim(uint16_t pixel) { return static_cast<uint16_t>((pixel >> 1) & 0x7BEF); }

}  // namespace

WallView::WallView(Window& window, const Font& font, std::atomic<PlayerViewObserver*>& observer,
                   StreamHub& streams)
    : window_(window), font_(font), observer_(observer), streams_(streams) {}

WallView::~WallView() { StopAll(); }

std::u16string WallView::StatusLine(int layout, bool saved, int page, int pages, int live,
                                    int tiles) {
  auto number = [](int value) { return Utf8ToWide(std::to_string(value)); };
  const bool english = IsEnglish();
  std::u16string line =
      saved ? Tr(u"Saved cameras", u"已存摄像机") : number(layout) + Tr(u" cameras", u" 画面");
  if (pages > 1) {
    const std::u16string of = number(page) + u"/" + number(pages);
    line += english ? u", page " + of : u" 第 " + of + u" 页";
  }
  const std::u16string playing = number(live) + u"/" + number(tiles);
  return line + u": " + playing + (english ? u" playing" : u" 路播放中");
}

int WallView::LiveTiles() const {
  return static_cast<int>(
      std::count_if(shown_.begin(), shown_.end(), [](const TileShown& s) { return s.live; }));
}

void WallView::SetDetailSurface(WindowSurface* detail, int zoom) {
  detail_ = zoom > 1 ? detail : nullptr;
  detailZoom_ = detail_ ? zoom : 1;
  // The same tiles again, their pictures at the new scale.
  if (wall_ && wall_->PictureScale() != PictureScale()) ShowAgain(area_);
}

void WallView::SetAreaSurface(VideoAreaSurface* area, int textScale) {
  areaSurface_ = area;
  areaTextScale_ = std::max(1, textScale);
}

void WallView::ShowAgain(const Rect& area) {
  if (!wall_) return;
  std::vector<WallTile> tiles;
  for (int i = 0; i < wall_->Tiles(); ++i) tiles.push_back(*wall_->Entry(i));
  ShowTiles(wall_->Layout(), wall_->Page(), std::move(tiles), area);
}

int WallView::PictureScale() const { return areaSurface_ ? 1 : detailZoom_; }

void WallView::Show(int tiles, int page, const Rect& area) {
  const int layout = IsWallLayout(tiles) ? tiles : 4;
  const int shown = std::min(std::max(page, 1), WallPageCount(layout));
  ShowTiles(layout, shown, DeviceWallTiles(GetCurrentLoginSettings(), layout, shown), area);
}

void WallView::ShowTiles(int layout, int page, std::vector<WallTile> tiles, const Rect& area) {
  // A new posting flag: the old wall's late pictures post to the old one.
  auto posting = std::make_shared<Posting>();
  Window* window = &window_;
  std::atomic<PlayerViewObserver*>* observer = &observer_;
  // The wall's rectangles are known once it exists; the listener reads them
  // through this holder. In a desktop window the tiles' pictures keep their
  // stream's aspect ratio and the frame events carry the picture's own
  // rectangle, which depends on the stream's size.
  auto rects = std::make_shared<std::vector<Rect>>();
  VideoAreaSurface* surface = areaSurface_;
  // The new wall is made while the old one still holds its streams, so that
  // a tile of the same stream gets it running, and its picture starts from
  // the old one's; then the old wall lets go of the rest.
  auto wall = std::make_unique<CameraWall>(
      streams_, layout, page, std::move(tiles), area,
      [posting, window, observer, rects, surface](int tile, uint32_t timeStamp, int width,
                                                  int height) {
        if (PlayerViewObserver* watcher = observer->load()) {
          Rect rect = tile < static_cast<int>(rects->size()) ? (*rects)[tile] : Rect{};
          if (surface) rect = surface->ToWindow(WallPictureRect(rect, width, height));
          watcher->OnTileFrame(tile + 1, timeStamp, width, height, rect);
        }
        if (!posting->pending.exchange(true)) window->PostMessage(kMsgWallPictures, 0, 0);
      },
      PictureScale(), areaSurface_ ? TileFit::kKeepAspect : TileFit::kStretch, wall_.get());
  // Frame events carry window coordinates: the skinned window's tiles are
  // already in them, the desktop's are turned into them per picture.
  for (int i = 0; i < wall->Tiles(); ++i) rects->push_back(wall->TileRect(i));
  Hide();
  area_ = area;
  posting_ = std::move(posting);
  wall_ = std::move(wall);
  shown_.assign(static_cast<size_t>(wall_->Tiles()), TileShown{});
  Paint();
}

void WallView::Hide() {
  if (!wall_) return;
  posting_->pending.store(true);  // nothing more to draw from this wall
  window_.KillTimer(kWallDrawTimer);
  // Detaches the pictures (no play thread calls them after this) and lets
  // the streams go; the hub stops them after their grace on its own thread.
  wall_.reset();
  shown_.clear();
}

WindowSurface& WallView::Target() {
  if (areaSurface_) return *areaSurface_;
  return detail_ ? *detail_ : window_.Surface();
}

int WallView::TileAt(int x, int y) const {
  if (!wall_) return -1;
  for (int i = 0; i < wall_->Tiles(); ++i) {
    const Rect r = wall_->TileRect(i);
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return i;
  }
  return -1;
}

bool WallView::DrawTile(int index, int64_t now, bool force) {
  TileShown& shown = shown_[static_cast<size_t>(index)];
  // The state first: the picture is copied out only for a tile that is drawn.
  CameraWall::TileView view = wall_->View(index, now, nullptr);
  const bool stale = view.stale && view.picture.hasPicture;
  const std::u16string& text = view.text;
  shown.live = view.live;
  const bool changed =
      view.picture.pictures != shown.pictures || stale != shown.stale || text != shown.text;
  if (!force && !changed) return false;
  if (view.picture.hasPicture) view.picture = wall_->View(index, now, &picture_).picture;
  if (text != shown.text) {
    if (PlayerViewObserver* watcher = observer_.load()) {
      watcher->OnTileStatus(index + 1, text, SessionStateOf(view.state));
    }
  }
  shown.pictures = view.picture.pictures;
  shown.stale = stale;
  shown.text = text;

  // The tile is put together at its picture scale: the picture (or black),
  // dimmed when stale, and the separating line along its top and left edges
  // where it has a neighbour.
  const Rect rect = wall_->TileRect(index);
  const int scale = wall_->PictureScale();
  const int width = rect.Width() * scale;
  const int height = rect.Height() * scale;
  // Lines and texts are this many pixels of the tile's picture per window pixel.
  const int unit = areaSurface_ ? areaTextScale_ : scale;
  const size_t pixels = static_cast<size_t>(width) * height;
  if (!view.picture.hasPicture || picture_.size() != pixels) {
    picture_.assign(pixels, 0);
  } else if (stale) {
    for (uint16_t& pixel : picture_) pixel = Dim(pixel);
  }
  if (rect.top > wall_->TileRect(0).top) {
    std::fill(picture_.begin(), picture_.begin() + static_cast<ptrdiff_t>(width) * unit,
              kSeparator);
  }
  if (rect.left > wall_->TileRect(0).left) {
    for (int y = 0; y < height; ++y) {
      std::fill_n(picture_.begin() + static_cast<ptrdiff_t>(y) * width, unit, kSeparator);
    }
  }
  // The name at the bottom left and the status across the middle leave the
  // top of the picture alone (rectangles in the tile's picture).
  const Rect nameRect{3 * unit, height - (kTextHeight + 1) * unit, width - 2 * unit, height - unit};
  const int middle = (height - kTextHeight * unit) / 2;
  const Rect statusRect{3 * unit, middle, width - 2 * unit, middle + kTextHeight * unit};
  const WallTile* entry = wall_->Entry(index);
  const std::u16string name = entry ? entry->name : std::u16string();
  // The texts go on the tile's pixels before they are drawn, on the window
  // too: one draw per tile, and nothing read back from the window.
  Rect shownName = nameRect;
  TextAlign nameAlign = TextAlign::kLeft;
  if (!name.empty()) {
    // The name goes in the band beside or below the picture when it fits
    // there; otherwise centred on the picture's bottom edge, on a box
    // darkened to half as wide as the text, so that it reads over any
    // picture and leaves the corners (a camera's clock and name) alone.
    Rect picture{0, 0, width, height};
    const CameraWall::PictureSize size = wall_->StreamSize(index);
    if (wall_->Fit() == TileFit::kKeepAspect && size.width > 0 && size.height > 0) {
      picture = WallPictureRect(picture, size.width, size.height);
    }
    const int textWidth = window_.TextWidth(name, font_) * unit;
    const WallNamePlace place =
        PlaceWallName(width, height, picture, textWidth, kTextHeight * unit, unit);
    shownName = place.text;
    if (place.centred) nameAlign = TextAlign::kCentre;
    for (int y = std::max(0, place.box.top); y < std::min(height, place.box.bottom); ++y) {
      uint16_t* row = picture_.data() + static_cast<size_t>(y) * width;
      for (int x = std::max(0, place.box.left); x < std::min(width, place.box.right); ++x) {
        row[x] = Dim(row[x]);
      }
    }
  }
  window_.DrawTextOnPixels(picture_.data(), width, shownName, name, kWhite, nameAlign, font_,
                           unit);
  if (!text.empty()) {
    window_.DrawTextOnPixels(picture_.data(), width, statusRect, text, kWhite, TextAlign::kLeft,
                             font_, unit);
  }
  Target().DrawPixels(rect.left * scale, rect.top * scale, width, height, picture_.data(), width);
  return true;
}

void WallView::DrawNewPictures() {
  // Cleared before the pass: a picture that lands during it posts again.
  posting_->pending.store(false);
  if (!wall_) return;
  bool drew = false;
  const int64_t now = MonotonicMs();
  wall_->Follow(now);
  for (int i = 0; i < wall_->Tiles(); ++i) drew |= DrawTile(i, now, false);
  if (drew) {
    // Pictures are coming: the next ones wait for the timer's pass, so the
    // window wakes once per interval for all the tiles, not once per picture.
    posting_->pending.store(true);
    window_.SetTimer(kWallDrawTimer, kWallDrawIntervalMs);
  }
}

void WallView::Paint() {
  if (!wall_) return;
  // The places of a page that has fewer tiles than its layout are black:
  // nothing of an earlier wall, or of the area stretched to a new size, stays.
  const int scale = wall_->PictureScale();
  for (int i = wall_->Tiles(); i < wall_->Layout(); ++i) {
    const Rect place = WallTileRect(area_, wall_->Layout(), i);
    Target().FillRect(Rect{place.left * scale, place.top * scale, place.right * scale,
                           place.bottom * scale},
                      0);
  }
  const int64_t now = MonotonicMs();
  wall_->Follow(now);
  for (int i = 0; i < wall_->Tiles(); ++i) DrawTile(i, now, true);
}

void WallView::Refresh() {
  if (!wall_) return;
  const int64_t now = MonotonicMs();
  wall_->Follow(now);
  for (int i = 0; i < wall_->Tiles(); ++i) DrawTile(i, now, false);
}

}  // namespace tolvik
