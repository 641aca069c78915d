#include "vistrel/native/internal/VerifiedSearch.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <opencv2/imgproc.hpp>

#include "vistrel/native/internal/Correlation.h"
#include "vistrel/native/internal/TemplateScorer.h"

namespace vistrel::native::internal {

namespace {

// Smallest template side at a nomination level chosen automatically, and at an explicit one
// (a deeper level asked for is lowered to it).
constexpr int kNominationSide = 8;
constexpr int kMinReducedSide = 4;
constexpr int kMaxLevel = 6;
// Candidates nominated per wanted result (and at least), and followed on from level 1.
constexpr int kNominationsPerResult = 8;
constexpr int kMinNominations = 24;
constexpr int kFinalistsPerResult = 4;
// Searching several template sizes, the nominations of all sizes together are cut down to this
// many times the nominations of one size.
constexpr int kPooledNominations = 2;
constexpr int kMinFinalists = 8;
// Scales: neighbouring scales nominated differ by this ratio at most (a range narrower than it is
// nominated at its middle alone); the scale of each verified candidate is then refined down to
// kFinestScaleStep, within the range or, for a listed factor, within kListedSpread of it.
constexpr double kScaleRatio = 1.15;
constexpr double kFinestScaleStep = 0.01;
constexpr double kListedSpread = 1.03;
constexpr int kMinScaledSide = 4;
// Going down a level, the positions within kLevelRadius of the one above are scored (at full
// resolution kFullResolutionRadius: there blur no longer hides which of several close peaks is
// the true one), and the window moves on while the best lies on its edge, at most kClimbSteps
// times.
constexpr int kLevelRadius = 1;
constexpr int kFullResolutionRadius = 3;
constexpr int kClimbSteps = 64;
// A window decided at full resolution with this similarity holds the template pixel for pixel:
// once as many such separate windows as wanted are decided, the remaining finalists can at most
// tie with them.
constexpr float kCertain = 0.99999f;
// From this nomination level on, templates also nominate off the level's grid.
constexpr int kOffGridLevel = 3;
// Results of one search at most (more separate windows than a screen holds).
constexpr int kMaxResults = 4096;
// Images whose levels are kept for the next search.
constexpr std::size_t kRecentImages = 2;

cv::Mat toGray(const cv::Mat& m) {
  if (m.channels() == 1) return m;
  cv::Mat gray;
  cv::cvtColor(m, gray, m.channels() == 4 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGR2GRAY);
  return gray;
}

cv::Mat halved(const cv::Mat& m) {
  cv::Mat half;
  cv::resize(m, half, cv::Size(m.cols / 2, m.rows / 2), 0, 0, cv::INTER_AREA);
  return half;
}

// Gray levels 0..top, each exactly half of the one above (odd last rows and columns dropped);
// level 1 is the gray of the halved colours, as the searched image's. With `half` the colours
// halved are given; without `withFull` level 0 is left empty.
std::vector<cv::Mat> grayPyramid(const cv::Mat& m, const cv::Mat& half, int top, bool withFull) {
  std::vector<cv::Mat> levels{withFull ? toGray(m) : cv::Mat()};
  if (top >= 1) levels.push_back(toGray(half));
  for (int l = 2; l <= top; ++l) levels.push_back(halved(levels.back()));
  return levels;
}

int smallerSide(cv::Size s) { return std::min(s.width, s.height); }

// The deepest level at which the template keeps `side` pixels a side.
int deepestLevel(cv::Size tmpl, int side) {
  int level = 0;
  while (level < 30 && (smallerSide(tmpl) >> (level + 1)) >= side) ++level;
  return level;
}

// The best separate local maxima of a score map, best first.
std::vector<Scored> peaks(const cv::Mat& map, int wanted, cv::Size separation) {
  std::vector<Scored> maxima;
  for (int y = 0; y < map.rows; ++y) {
    const float* row = map.ptr<float>(y);
    const float* up = y > 0 ? map.ptr<float>(y - 1) : nullptr;
    const float* down = y + 1 < map.rows ? map.ptr<float>(y + 1) : nullptr;
    for (int x = 0; x < map.cols; ++x) {
      const float v = row[x];
      if (!(v > -1e30f)) continue;  // NaN
      // Strictly above the neighbours before it, at least the ones after: one per plateau row.
      if (x > 0 && !(v > row[x - 1])) continue;
      if (x + 1 < map.cols && v < row[x + 1]) continue;
      if (up &&
          (!(v > up[x]) || (x > 0 && !(v > up[x - 1])) || (x + 1 < map.cols && !(v > up[x + 1])))) {
        continue;
      }
      if (down &&
          (v < down[x] || (x > 0 && v < down[x - 1]) || (x + 1 < map.cols && v < down[x + 1]))) {
        continue;
      }
      maxima.push_back({{x, y}, v});
    }
  }
  const auto better = [](const Scored& a, const Scored& b) { return a.score > b.score; };
  const std::size_t keep = std::min(maxima.size(), std::size_t(wanted) * 8);
  std::partial_sort(maxima.begin(), maxima.begin() + std::ptrdiff_t(keep), maxima.end(), better);
  maxima.resize(keep);
  std::vector<Scored> chosen;
  for (const auto& m : maxima) {
    const bool near = std::any_of(chosen.begin(), chosen.end(), [&](const Scored& c) {
      return std::abs(c.at.x - m.at.x) < separation.width &&
             std::abs(c.at.y - m.at.y) < separation.height;
    });
    if (near) continue;
    chosen.push_back(m);
    if (int(chosen.size()) == wanted) break;
  }
  return chosen;
}

// A gray image halved `times` times.
cv::Mat reducedBy(cv::Mat m, int times) {
  for (int i = 0; i < times && m.cols >= 2 && m.rows >= 2; ++i) m = halved(m);
  return m;
}

// One template size searched: the colour template at that scale and its gray levels.
struct Scaled {
  double scale = 1;
  cv::Mat colour;
  int level = 0;
  // Colour at full resolution and at level 1 (when the nomination level is 1 or more).
  std::vector<TemplateScorer> colourScorers;
  std::vector<cv::Mat> gray;
  std::vector<TemplateScorer> grayScorers;
  // From level 3 on, half a pixel is 4 pixels or more: a copy that far off the level's grid can
  // score too low to be nominated (thin lines, fine detail). Such templates also nominate with
  // their reductions from half a pixel of that level on: (1, 0), (0, 1) and (1, 1) in halves,
  // each with its gray at the nomination level.
  std::vector<std::pair<cv::Point, cv::Mat>> offGrid;

  Scaled(double s, cv::Mat c, int top, int method) : scale(s), colour(std::move(c)), level(top) {
    const cv::Mat half = level >= 1 ? halved(colour) : cv::Mat();
    colourScorers.emplace_back(colour, method);
    if (level >= 1) colourScorers.emplace_back(half, method);
    gray = grayPyramid(colour, half, top, true);
    for (const auto& g : gray) grayScorers.emplace_back(g, method);
    if (level < kOffGridLevel) return;
    const int h = 1 << (level - 1);
    for (const cv::Point shift : {cv::Point(1, 0), cv::Point(0, 1), cv::Point(1, 1)}) {
      const cv::Mat from = gray[0](cv::Rect(shift.x * h, shift.y * h, gray[0].cols - shift.x * h,
                                            gray[0].rows - shift.y * h));
      cv::Mat t = reducedBy(from, level);
      if (t.cols >= 2 && t.rows >= 2) offGrid.emplace_back(shift, std::move(t));
    }
  }
};

struct Candidate {
  std::size_t scaled;  // index into the searched sizes
  int level;           // of `at`
  cv::Point at;
  float score = 0;
  double scale = 1;
  cv::Size size;
};

// The best position near `start`: the window of positions within `radius` is scored by
// `best(window)`, and moved to its best position while that lies on the window's edge (a slope
// leads on), a few times.
template <typename Best>
std::optional<Scored> climb(const Best& best, cv::Point start, int radius) {
  std::optional<Scored> found;
  for (int step = 0; step < kClimbSteps; ++step) {
    const auto b =
        best(cv::Rect(start.x - radius, start.y - radius, 2 * radius + 1, 2 * radius + 1));
    if (!b) return found;
    if (found && !(b->score > found->score)) return found;
    found = b;
    if (std::abs(b->at.x - start.x) < radius && std::abs(b->at.y - start.y) < radius) return found;
    start = b->at;
  }
  return found;
}

std::optional<Scored> climb(const TemplateScorer& scorer, const cv::Mat& image, cv::Point start,
                            int radius) {
  return climb([&](cv::Rect window) { return scorer.best(image, window); }, start, radius);
}

// The searched image at the levels the search reads: colours at full resolution and halved, gray
// from level 1 on (at level 0 only when nominating there; otherwise each scored window is turned
// gray where it is read).
struct ImageLevels {
  std::vector<cv::Mat> colour;
  std::vector<cv::Mat> gray;

  ImageLevels(const cv::Mat& image, int deepest, bool fullGray)
      : colour{image}, pairs_(std::size_t(deepest + 1)), made_(new std::once_flag[deepest + 1]) {
    if (deepest >= 1) colour.push_back(halved(image));
    gray = grayPyramid(image, deepest >= 1 ? colour[1] : cv::Mat(), deepest, fullGray);
  }

  // A gray level laid out for direct correlation, made on first use.
  const PairRows& pairs(int level) const {
    const auto l = std::size_t(level);
    std::call_once(made_[l], [&] { pairs_[l].emplace(gray[l]); });
    return *pairs_[l];
  }

  // The best gray score in `positions` at `level`.
  std::optional<Scored> grayBest(const TemplateScorer& scorer, int level, cv::Rect positions,
                                 cv::Size tmpl) const {
    const auto l = std::size_t(level);
    if (!gray[l].empty()) return scorer.best(gray[l], positions);
    positions &= cv::Rect(0, 0, colour[0].cols - tmpl.width + 1, colour[0].rows - tmpl.height + 1);
    if (positions.empty()) return std::nullopt;
    const cv::Rect area(positions.tl(), positions.size() + tmpl - cv::Size(1, 1));
    auto b = scorer.best(toGray(colour[0](area)), {0, 0, positions.width, positions.height});
    if (b) b->at += area.tl();
    return b;
  }

 private:
  mutable std::vector<std::optional<PairRows>> pairs_;
  std::unique_ptr<std::once_flag[]> made_;
};

// The levels of the last few images searched. A screenshot is usually searched for several
// templates in a row; its levels are made once. An entry holds a reference to the image's pixels,
// so their address cannot be given to another image while the entry lives, and stored images are
// never changed in place: the address, size and layout name the pixels.
std::shared_ptr<const ImageLevels> imageLevels(const cv::Mat& image, int deepest, bool fullGray) {
  struct Entry {
    cv::Mat image;
    int deepest;
    bool fullGray;
    std::shared_ptr<const ImageLevels> levels;
  };
  static std::mutex lock;
  static std::list<Entry> recent;  // most recent first
  const auto same = [&](const Entry& e) {
    return e.image.data == image.data && e.image.size() == image.size() &&
           e.image.step == image.step && e.image.type() == image.type() && e.deepest >= deepest &&
           (e.fullGray || !fullGray);
  };
  {
    const std::lock_guard<std::mutex> hold(lock);
    const auto found = std::find_if(recent.begin(), recent.end(), same);
    if (found != recent.end()) {
      recent.splice(recent.begin(), recent, found);
      return found->levels;
    }
  }
  auto made = std::make_shared<const ImageLevels>(image, deepest, fullGray);
  const std::lock_guard<std::mutex> hold(lock);
  recent.push_front({image, deepest, fullGray, made});
  if (recent.size() > kRecentImages) recent.pop_back();
  return made;
}

// Follows a candidate down the gray levels to `level`, climbing to the best position near the
// one above at each; false when it falls off the image.
bool descend(const ImageLevels& image, const Scaled& s, Candidate& c, int level) {
  while (c.level > level) {
    --c.level;
    const auto& scorer = s.grayScorers[std::size_t(c.level)];
    const cv::Size tmpl = s.gray[std::size_t(c.level)].size();
    const auto b =
        climb([&](cv::Rect w) { return image.grayBest(scorer, c.level, w, tmpl); },
              {2 * c.at.x, 2 * c.at.y}, c.level == 0 ? kFullResolutionRadius : kLevelRadius);
    if (!b) return false;
    c.at = b->at;
    c.score = b->score;
  }
  return true;
}

cv::Mat resized(const cv::Mat& tmpl, double scale) {
  if (scale == 1) return tmpl;
  const cv::Size size(int(std::lround(tmpl.cols * scale)), int(std::lround(tmpl.rows * scale)));
  if (size.width < 1 || size.height < 1) return {};
  cv::Mat out;
  cv::resize(tmpl, out, size, 0, 0, scale < 1 ? cv::INTER_AREA : cv::INTER_LINEAR);
  return out;
}

// Refines the scale of a verified candidate at full resolution in gray within [low, high],
// keeping the window's centre, then verifies the window found on every channel.
void refineScale(const ImageLevels& levels, const cv::Mat& tmpl, const cv::Mat& tmplGray,
                 double low, double high, int method, Candidate& c) {
  const cv::Mat& image = levels.colour[0];
  const auto tryScale = [&](double scale, cv::Point2d centre) -> std::optional<Candidate> {
    if (scale < low || scale > high) return std::nullopt;
    const cv::Mat gray = resized(tmplGray, scale);
    if (gray.empty() || smallerSide(gray.size()) < kMinScaledSide || gray.cols > image.cols ||
        gray.rows > image.rows) {
      return std::nullopt;
    }
    const cv::Point at(int(std::lround(centre.x - gray.cols / 2.0)),
                       int(std::lround(centre.y - gray.rows / 2.0)));
    const auto g =
        levels.grayBest(TemplateScorer(gray, method), 0, {at.x - 1, at.y - 1, 3, 3}, gray.size());
    if (!g) return std::nullopt;
    return Candidate{c.scaled, 0, g->at, g->score, scale, gray.size()};
  };
  const auto start = tryScale(c.scale, {c.at.x + c.size.width / 2.0, c.at.y + c.size.height / 2.0});
  if (!start) return;
  Candidate best = *start;
  for (double step = std::min((kScaleRatio - 1) / 2, high / low - 1); step >= kFinestScaleStep;
       step /= 2) {
    const cv::Point2d centre(best.at.x + best.size.width / 2.0, best.at.y + best.size.height / 2.0);
    for (const double factor : {1 - step, 1 + step}) {
      const auto tried = tryScale(best.scale * factor, centre);
      if (tried && tried->score > best.score) best = *tried;
    }
  }
  const cv::Mat colour = resized(tmpl, best.scale);
  const auto verified =
      TemplateScorer(colour, method).best(image, {best.at.x - 1, best.at.y - 1, 3, 3});
  if (!verified || !(verified->score >= c.score)) return;
  c.at = verified->at;
  c.score = verified->score;
  c.scale = best.scale;
  c.size = colour.size();
}

// The template scales nominated: a list's factors; over a range, the powers of kScaleRatio within
// it (1, the most common case by far, among them) and its ends, none two closer than a fifth of a
// step; a range narrower than a step, its middle alone.
std::vector<double> nominationFactors(const ScaleRange& scales) {
  if (!scales.list.empty()) {
    std::vector<double> listed = scales.list;
    std::sort(listed.begin(), listed.end());
    listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
    return listed;
  }
  if (scales.max / scales.min < kScaleRatio) return {std::sqrt(scales.min * scales.max)};
  const double step = std::log(kScaleRatio);
  std::vector<double> factors{scales.min};
  for (int k = int(std::ceil(std::log(scales.min) / step));
       k <= int(std::floor(std::log(scales.max) / step)); ++k) {
    factors.push_back(std::pow(kScaleRatio, k));
  }
  factors.push_back(scales.max);
  std::vector<double> kept;
  for (const double f : factors) {
    if (kept.empty() || std::log(f / kept.back()) > step / 5) {
      kept.push_back(f);
    } else if (std::fabs(std::log(f)) < 1e-9) {
      kept.back() = f;  // 1 itself stays
    }
  }
  return kept;
}

bool better(const Candidate& a, const Candidate& b) { return a.score > b.score; }

bool overlap(const Candidate& a, const Candidate& b) {
  return (cv::Rect(a.at, a.size) & cv::Rect(b.at, b.size)).area() > 0;
}

}  // namespace

int nominationLevel(cv::Size image, cv::Size tmpl) {
  const int side = std::min(smallerSide(image), smallerSide(tmpl));
  int level = 0;
  while (level < kMaxLevel && (side >> (level + 1)) >= kNominationSide) ++level;
  return level;
}

std::optional<std::vector<VerifiedMatch>> verifiedSearch(const cv::Mat& image, const cv::Mat& tmpl,
                                                         int method, float weakThreshold,
                                                         float threshold, int level, int count,
                                                         const std::optional<ScaleRange>& scales,
                                                         std::optional<VerifiedMatch>* best) {
  // The template sizes searched.
  const std::vector<double> factors =
      scales ? nominationFactors(*scales) : std::vector<double>{1.0};
  if (level < -1) return std::vector<VerifiedMatch>{};
  count = std::min(count, kMaxResults);
  std::deque<Scaled> sizes;  // grows while scales are refined: references stay valid
  int deepest = 0, shallowest = kMaxLevel;
  for (const double factor : factors) {
    cv::Mat colour = resized(tmpl, factor);
    if (colour.empty() || colour.cols > image.cols || colour.rows > image.rows) continue;
    if (scales && smallerSide(colour.size()) < kMinScaledSide) continue;
    const int top = level == -1 ? nominationLevel(image.size(), colour.size())
                                : std::min(level, deepestLevel(colour.size(), kMinReducedSide));
    deepest = std::max(deepest, top);
    shallowest = std::min(shallowest, top);
    sizes.emplace_back(factor, std::move(colour), top, method);
  }
  if (sizes.empty()) {
    if (scales) return std::nullopt;
    return std::vector<VerifiedMatch>{};
  }
  const auto shared = imageLevels(image, deepest, shallowest == 0);
  const ImageLevels& levels = *shared;
  const cv::Mat tmplGray = toGray(tmpl);
  const cv::Mat tmplHalf = scales ? halved(tmplGray) : cv::Mat();
  std::map<long, std::size_t> refinedSizes;  // by factor in thousandths
  const auto refineAtLevelOne = [&](Candidate& c) {
    if (c.level != 1) return;
    const cv::Size size = sizes[c.scaled].gray[1].size();
    cv::Point2d centre(c.at.x + size.width / 2.0, c.at.y + size.height / 2.0);
    double factor = c.scale;
    Scored found{c.at, c.score};
    cv::Size foundSize = size;
    for (const double step : {0.08, 0.04, 0.02}) {
      const double from = factor;
      for (const double f : {from * (1 - step), from * (1 + step)}) {
        if (f < scales->min || f > scales->max) continue;
        const cv::Mat g = resized(tmplHalf, f);
        if (g.empty() || smallerSide(g.size()) < kMinReducedSide) continue;
        const cv::Point at(int(std::lround(centre.x - g.cols / 2.0)),
                           int(std::lround(centre.y - g.rows / 2.0)));
        const auto b =
            levels.grayBest(TemplateScorer(g, method), 1, {at.x - 1, at.y - 1, 3, 3}, g.size());
        if (b && b->score > found.score) {
          found = *b;
          factor = f;
          foundSize = g.size();
        }
      }
      centre = {found.at.x + foundSize.width / 2.0, found.at.y + foundSize.height / 2.0};
    }
    if (factor == c.scale) return;
    // Candidates refined to one scale share its template.
    const long key = std::lround(factor * 1000);
    auto known = refinedSizes.find(key);
    if (known == refinedSizes.end()) {
      cv::Mat colour = resized(tmpl, factor);
      if (colour.empty() || colour.cols > image.cols || colour.rows > image.rows) return;
      sizes.emplace_back(factor, colour, 1, method);
      known = refinedSizes.emplace(key, sizes.size() - 1).first;
    }
    const Scaled& refined = sizes[known->second];
    c = Candidate{known->second, 1, found.at, found.score, refined.scale, refined.colour.size()};
  };
  const int nominations = std::max(kMinNominations, kNominationsPerResult * count);
  const auto finalists = std::size_t(std::max(kMinFinalists, kFinalistsPerResult * count));

  std::vector<Candidate> verified;
  int certain = 0;  // separate windows decided at 1: none of the rest can beat them
  // Rounds of nominations: each size at its level on the level's grid; then, unless the wanted
  // windows are decided, off that grid; then, when nothing reached the weak threshold and the
  // level is deep, a level finer.
  enum class Round { grid, offGrid, finer };
  const auto search = [&](Round round) {
    std::vector<Candidate> candidates;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      const Scaled& s = sizes[i];
      if (round == Round::finer && s.level < 3) continue;
      const int l = s.level - (round == Round::finer ? 1 : 0);
      const auto at = std::size_t(l);
      const auto nominate = [&](const cv::Mat& t, cv::Point shift) {
        cv::Mat map;
        const TemplateScorer& scorer = s.grayScorers[at];
        if (scorer.mapMethod() == cv::TM_CCOEFF_NORMED && directCorrelationFits(t.size())) {
          map = correlationMap(levels.pairs(l), t);
        } else {
          cv::matchTemplate(levels.gray[at], t, map, scorer.mapMethod());
          scorer.toScores(map);
        }
        const cv::Size separation(std::max(1, t.cols / 4), std::max(1, t.rows / 4));
        for (const auto& p : peaks(map, nominations, separation)) {
          // Off the grid: the window starts half a pixel of this level before the peak, a whole
          // pixel of the level below.
          if (shift == cv::Point()) {
            candidates.push_back({i, l, p.at, p.score, s.scale, s.colour.size()});
          } else {
            candidates.push_back({i, l - 1, 2 * p.at - shift, p.score, s.scale, s.colour.size()});
          }
        }
      };
      if (round == Round::offGrid) {
        for (const auto& [shift, t] : s.offGrid) nominate(t, shift);
      } else {
        nominate(s.gray[at], {});
      }
    }
    // Across template sizes and grids, the best nominations of all go on.
    if (candidates.size() > std::size_t(nominations)) {
      std::stable_sort(candidates.begin(), candidates.end(), better);
      // Grids of one size nominating one place: the best nomination of it goes on.
      std::vector<Candidate> distinct;
      for (const auto& c : candidates) {
        const cv::Point full = c.at * (1 << c.level);
        const bool taken = std::any_of(distinct.begin(), distinct.end(), [&](const Candidate& d) {
          const cv::Point other = d.at * (1 << d.level);
          const int near = 1 << std::max(c.level, d.level);
          return d.scaled == c.scaled && std::abs(other.x - full.x) < near &&
                 std::abs(other.y - full.y) < near;
        });
        if (!taken) distinct.push_back(c);
      }
      candidates = std::move(distinct);
      const auto pooled =
          std::size_t(sizes.size() > 1 ? kPooledNominations * nominations : nominations);
      if (candidates.size() > pooled) candidates.resize(pooled);
    }
    // Every candidate goes down to level 1 in gray. There the blur is mild: the candidates are
    // ranked by their similarity on every channel (gray cannot tell a red button from a blue
    // one), and only the best go on to full resolution.
    std::vector<Candidate> followed;
    for (auto c : candidates) {
      if (descend(levels, sizes[c.scaled], c, std::min(c.level, 1))) followed.push_back(c);
    }
    const auto same = [](const Candidate& a, const Candidate& b) {
      return a.scaled == b.scaled && a.level == b.level && a.at == b.at;
    };
    std::stable_sort(followed.begin(), followed.end(), better);
    followed.erase(std::unique(followed.begin(), followed.end(), same), followed.end());
    // The best in gray are scored on every channel (twice as many as go on); over a range of
    // scales, at the scale they score best at in gray at level 1 (the nominated scales lie a
    // step apart).
    if (followed.size() > 2 * finalists) followed.resize(2 * finalists);
    if (scales && scales->list.empty()) {
      for (std::size_t i = 0; i < std::min(followed.size(), finalists); ++i) {
        refineAtLevelOne(followed[i]);
      }
    }
    for (auto& c : followed) {
      const auto l = std::size_t(c.level);
      const auto v = climb(sizes[c.scaled].colourScorers[l], levels.colour[l], c.at, 1);
      c.score = v ? v->score : -2;
      if (v) c.at = v->at;
    }
    std::erase_if(followed, [](const Candidate& c) { return c.score < -1; });
    std::stable_sort(followed.begin(), followed.end(), better);
    followed.erase(std::unique(followed.begin(), followed.end(), same), followed.end());
    // Every finalist is decided at full resolution: how far halving lowered a score depends on
    // how the window's detail falls on the pixel grid (a texture of fine blocks at an odd offset
    // scores far lower at level 1 than at full resolution), so no score there rules one out.
    if (followed.size() > finalists) followed.resize(finalists);
    std::vector<Candidate> checked;
    for (auto c : followed) {
      if (certain >= count && !scales) break;
      const Scaled& s = sizes[c.scaled];
      if (c.level == 1) {
        if (!descend(levels, s, c, 0)) continue;
        const auto v = climb(s.colourScorers[0], image, c.at, 1);
        if (!v) continue;
        c.at = v->at;
        c.score = v->score;
      }
      if (c.score >= kCertain &&
          std::none_of(checked.begin(), checked.end(),
                       [&](const Candidate& k) { return overlap(k, c); }) &&
          std::none_of(verified.begin(), verified.end(),
                       [&](const Candidate& k) { return overlap(k, c); })) {
        ++certain;
      }
      checked.push_back(c);
    }
    if (scales) {
      // The scale grid is coarse: the most promising candidates get their scale refined.
      std::stable_sort(checked.begin(), checked.end(), better);
      for (std::size_t i = 0; i < std::min(checked.size(), std::size_t(2 * count)); ++i) {
        const double low = scales->list.empty() ? scales->min : checked[i].scale / kListedSpread;
        const double high = scales->list.empty() ? scales->max : checked[i].scale * kListedSpread;
        refineScale(levels, tmpl, tmplGray, low, high, method, checked[i]);
      }
    }
    for (const auto& c : checked) {
      if (c.score >= weakThreshold && c.score > 0) verified.push_back(c);
      if (best && (!*best || c.score > (*best)->similarity)) {
        *best = VerifiedMatch{c.at, c.size, c.score, c.scale};
      }
    }
  };
  search(Round::grid);
  // Over scales no window is certain (a resized template never holds the window pixel for
  // pixel): the windows off the grid are searched unless the wanted windows already reach both
  // thresholds.
  const auto satisfied = [&] {
    std::vector<const Candidate*> separate;
    for (const auto& v : verified) {
      if (v.score < threshold || v.score < weakThreshold) continue;
      if (std::none_of(separate.begin(), separate.end(),
                       [&](const Candidate* k) { return overlap(*k, v); })) {
        separate.push_back(&v);
      }
    }
    return int(separate.size()) >= count;
  };
  if (certain < count && !(scales && satisfied())) {
    if (std::any_of(sizes.begin(), sizes.end(),
                    [](const Scaled& s) { return !s.offGrid.empty(); })) {
      search(Round::offGrid);
    }
  }
  if (verified.empty()) search(Round::finer);
  std::stable_sort(verified.begin(), verified.end(), better);
  std::vector<Candidate> kept;
  for (const auto& v : verified) {
    if (int(kept.size()) == count) break;
    if (std::any_of(kept.begin(), kept.end(), [&](const Candidate& k) { return overlap(k, v); })) {
      continue;
    }
    kept.push_back(v);
  }
  const auto shownScale = [&](cv::Size size) {
    const double shown =
        tmpl.cols >= tmpl.rows ? double(size.width) / tmpl.cols : double(size.height) / tmpl.rows;
    return std::round(shown * 1000) / 1000;
  };
  if (best && *best) (*best)->scale = shownScale((*best)->size);
  std::vector<VerifiedMatch> out;
  for (const auto& k : kept) {
    // The scale reported is the one the window's size shows, along the template's longer side.
    if (k.score >= threshold) out.push_back({k.at, k.size, k.score, shownScale(k.size)});
  }
  return out;
}

}  // namespace vistrel::native::internal
