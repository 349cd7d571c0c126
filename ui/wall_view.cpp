#include "ui/wall_view.h"

#include <algorithm>
#include <ctime>

#include "platform/kernel.h"
#include "platform/text_converter.h"
#include "protocol/stream_source.h"
#include "shell/session_settings.h"
#include "shell/status_texts.h"
#include "stream/stream_state.h"
#include "ui/player_view_observer.h"
#include "ui/wall_layout.h"

namespace tolvik {
namespace {

constexpr uint16_t kSeparator = 0x8410;  // mid grey
constexpr int kTextHeight = 16;

// Half brightness, each RGB565 component halved.
uint16_t Dim(uint16_t pixel) { return static_cast<uint16_t>((pixel >> 1) & 0x7BEF); }

}  // namespace

WallView::WallView(Window& window, const Font& font, std::atomic<PlayerViewObserver*>& observer)
    : window_(window), font_(font), observer_(observer) {}

WallView::~WallView() { StopAll(); }

void WallView::StopAll() {
  Hide();
  ReapRetired(true);
}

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
  Hide();
  area_ = area;
  // A new posting flag: the old wall's late pictures post to the old one.
  posting_ = std::make_shared<Posting>();
  std::shared_ptr<Posting> posting = posting_;
  Window* window = &window_;
  std::atomic<PlayerViewObserver*>* observer = &observer_;
  // The wall's rectangles are known once it exists; the listener reads them
  // through this holder. In a desktop window the tiles' pictures keep their
  // stream's aspect ratio and the frame events carry the picture's own
  // rectangle, which depends on the stream's size.
  auto rects = std::make_shared<std::vector<Rect>>();
  VideoAreaSurface* surface = areaSurface_;
  streamSizes_ = std::make_shared<std::vector<std::atomic<uint32_t>>>(tiles.size());
  auto sizes = streamSizes_;
  wall_ = std::make_unique<CameraWall>(
      layout, page, std::move(tiles), area,
      [posting, window, observer, rects, surface, sizes](int tile, uint32_t timeStamp, int width,
                                                         int height) {
        if (tile >= 0 && tile < static_cast<int>(sizes->size())) {
          (*sizes)[static_cast<size_t>(tile)].store(
              (static_cast<uint32_t>(width) << 16) | (static_cast<uint32_t>(height) & 0xFFFF),
              std::memory_order_relaxed);
        }
        if (PlayerViewObserver* watcher = observer->load()) {
          Rect rect = tile < static_cast<int>(rects->size()) ? (*rects)[tile] : Rect{};
          if (surface) rect = surface->ToWindow(WallPictureRect(rect, width, height));
          watcher->OnTileFrame(tile + 1, timeStamp, width, height, rect);
        }
        if (!posting->pending.exchange(true)) window->PostMessage(kMsgWallPictures, 0, 0);
      },
      PictureScale(), CameraWall::SocketMaker{},
      areaSurface_ ? TileFit::kKeepAspect : TileFit::kStretch);
  // Frame events carry window coordinates: the skinned window's tiles are
  // already in them, the desktop's are turned into them per picture.
  for (int i = 0; i < wall_->Tiles(); ++i) rects->push_back(wall_->TileRect(i));
  shown_.assign(static_cast<size_t>(wall_->Tiles()), TileShown{});
  wall_->Start();
  Paint();
}

void WallView::Hide() {
  if (!wall_) return;
  posting_->pending.store(true);  // nothing more to draw from this wall
  window_.KillTimer(kWallDrawTimer);
  wall_->RequestStop();
  retired_.push_back(std::move(wall_));
  shown_.clear();
}

void WallView::ReapRetired(bool wait) {
  for (auto it = retired_.begin(); it != retired_.end();) {
    if (wait || !(*it)->IsRunning()) {
      it = retired_.erase(it);  // the destructor joins the (ended) thread
    } else {
      ++it;
    }
  }
}

int WallView::TileAt(int x, int y) const {
  if (!wall_) return -1;
  for (int i = 0; i < wall_->Tiles(); ++i) {
    const Rect r = wall_->TileRect(i);
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return i;
  }
  return -1;
}

bool WallView::DrawTile(int index, bool force) {
  TileShown& shown = shown_[static_cast<size_t>(index)];
  // The state first: the picture is copied out only for a tile that is drawn.
  CameraWall::TileView view = wall_->View(index, nullptr);
  const int64_t now = MonotonicMs();
  const bool stale = view.picture.hasPicture && now - view.picture.pictureMs > kWallStaleMs;
  std::u16string text;
  if (stale) {
    text = NoVideoSinceText(view.picture.pictureMs, now);
  } else if (!view.playing) {
    text = AnsiToWide(view.status);
  } else if (!view.picture.hasPicture) {
    text = Tr(u"No video", u"无视频");
  }
  shown.live = view.playing && view.picture.hasPicture && !stale;
  const bool changed =
      view.picture.pictures != shown.pictures || stale != shown.stale || text != shown.text;
  if (!force && !changed) return false;
  if (view.picture.hasPicture) view.picture = wall_->View(index, &picture_).picture;
  if (text != shown.text) {
    if (PlayerViewObserver* watcher = observer_.load()) {
      watcher->OnTileStatus(index + 1, text, view.playing ? kStatePlaying : kStateConnecting);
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
  WindowSurface* target = areaSurface_ ? areaSurface_ : (detail_ ? detail_ : &window_.Surface());
  Rect shownName = nameRect;
  TextAlign nameAlign = TextAlign::kLeft;
  if (!name.empty()) {
    // The name goes in the band beside or below the picture when it fits
    // there; otherwise centred on the picture's bottom edge, on a box
    // darkened to half as wide as the text, so that it reads over any
    // picture and leaves the corners (a camera's clock and name) alone.
    Rect picture{0, 0, width, height};
    const uint32_t size =
        (*streamSizes_)[static_cast<size_t>(index)].load(std::memory_order_relaxed);
    if (wall_->Fit() == TileFit::kKeepAspect && size != 0) {
      picture =
          WallPictureRect(picture, static_cast<int>(size >> 16), static_cast<int>(size & 0xFFFF));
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
  target->DrawPixels(rect.left * scale, rect.top * scale, width, height, picture_.data(), width);
  return true;
}

void WallView::DrawNewPictures() {
  // Cleared before the pass: a picture that lands during it posts again.
  posting_->pending.store(false);
  if (!wall_) return;
  bool drew = false;
  for (int i = 0; i < wall_->Tiles(); ++i) drew |= DrawTile(i, false);
  if (drew) {
    // Pictures are coming: the next ones wait for the timer's pass, so the
    // window wakes once per interval for all the tiles, not once per picture.
    posting_->pending.store(true);
    window_.SetTimer(kWallDrawTimer, kWallDrawIntervalMs);
  }
}

void WallView::Paint() {
  if (!wall_) return;
  for (int i = 0; i < wall_->Tiles(); ++i) DrawTile(i, true);
}

void WallView::Refresh() {
  ReapRetired(false);
  if (!wall_) return;
  for (int i = 0; i < wall_->Tiles(); ++i) DrawTile(i, false);
}

}  // namespace tolvik
