// SPDX-License-Identifier: GPL-2.0-or-later
// Raster speed on a 640 x 480 surface, against the same work done by OpenCV on a 640 x 480 CV_8UC1
// image when OpenCV is available.
//
// Benchmarks come in pairs named "ours/<op>" and "opencv/<op>"; bench_main.cpp prints the ratio
// ours/OpenCV for every pair after the run. Where our routine also outlines (pieslice, fillpoly),
// the OpenCV side makes the matching outline call too. Flood fills alternate between two fill
// colours so that every iteration repaints the whole region on both sides.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "platform/context.h"
#include "platform/graphics.h"
#include "platform/headless/headless.h"
#include "platform/raster.h"
#include "platform/surface.h"

#ifdef FLAGSHOW_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace flagshow {
namespace {

// The star of a ten-vertex polygon, as the show fills it.
constexpr std::int16_t kStar[] = {415, 130, 465, 150, 456, 197, 489, 166, 532, 183,
                                  511, 142, 545, 106, 500, 114, 475, 72,  467, 118};

// An opened headless surface made current, for the benchmarks that go through the show's calls.
struct Opened {
  HeadlessBackend backend;
  Context ctx{&backend};
  ScopedContext scope{ctx};
  Opened() {
    int driver = 0, mode = 0;
    initgraph(&driver, &mode, " ");
  }
};

Surface& surface() {
  static Surface s;
  return s;
}

void done(benchmark::State& state, const Surface& s) {
  benchmark::DoNotOptimize(s.data());
  benchmark::ClobberMemory();
  (void)state;
}

void BM_bar(benchmark::State& state) {
  Surface& s = surface();
  int c = 0;
  for (auto _ : state) {
    raster::bar(s, 0, 0, kWidth - 1, kHeight - 1, ++c & 15);
    done(state, s);
  }
}

void BM_flood_surface(benchmark::State& state) {
  Surface& s = surface();
  s.clear();
  int c = 0;
  for (auto _ : state) {
    raster::floodfill(s, 0, 0, 15, (c++ & 1) + 1);
    done(state, s);
  }
}

void draw_hoist_sides(Surface& s) {
  raster::bar(s, 0, 0, kWidth - 1, kHeight - 1, 14);
  raster::line(s, 0, 0, 213, 239, 2, 1);
  raster::line(s, 0, 479, 213, 239, 2, 1);
}

void BM_flood_triangle(benchmark::State& state) {
  Surface& s = surface();
  draw_hoist_sides(s);
  int c = 0;
  for (auto _ : state) {
    raster::floodfill(s, 10, 30, 2, (c++ & 1) ? 14 : 6);
    done(state, s);
  }
}

// The caption veil: one dot in every 2 x 2 block, from both side edges towards the centre.
void BM_veil_put(benchmark::State& state) {
  Surface& s = surface();
  for (auto _ : state) {
    for (int i = 0; i <= 639 / 2; i += 2)
      for (int j = 0; j <= 479; j += 2) {
        s.put(i + 1, j, 7);
        s.put(639 - i, j, 7);
      }
    done(state, s);
  }
}

void BM_veil_putpixel(benchmark::State& state) {
  Opened o;
  for (auto _ : state) {
    for (int i = 0; i <= 639 / 2; i += 2)
      for (int j = 0; j <= 479; j += 2) {
        putpixel(i + 1, j, 7);
        putpixel(639 - i, j, 7);
      }
    done(state, o.ctx.surface);
  }
}

void BM_circle(benchmark::State& state) {
  Surface& s = surface();
  for (auto _ : state) {
    raster::circle(s, 319, 239, 130, 4, 1);
    done(state, s);
  }
}

void BM_pieslice(benchmark::State& state) {
  Surface& s = surface();
  for (auto _ : state) {
    raster::pieslice(s, 319, 239, 0, 360, 130, 4, 15, 1);
    done(state, s);
  }
}

void BM_fillpoly(benchmark::State& state) {
  Surface& s = surface();
  for (auto _ : state) {
    raster::fillpoly(s, 10, kStar, 15, 5, 1);
    done(state, s);
  }
}

void BM_line(benchmark::State& state) {
  Surface& s = surface();
  for (auto _ : state) {
    raster::line(s, 0, 0, 639, 479, 4, 1);
    done(state, s);
  }
}

void BM_text(benchmark::State& state) {
  Opened o;
  settextstyle(10, 0, 7);
  settextjustify(1, 1);
  setcolor(4);
  for (auto _ : state) {
    outtextxy(319, 239, "SWITZERLAND");
    done(state, o.ctx.surface);
  }
}

#ifdef FLAGSHOW_HAVE_OPENCV

cv::Mat& image() {
  static cv::Mat m(kHeight, kWidth, CV_8UC1, cv::Scalar(0));
  return m;
}

void cv_done(const cv::Mat& m) {
  benchmark::DoNotOptimize(m.data);
  benchmark::ClobberMemory();
}

void CV_bar(benchmark::State& state) {
  cv::Mat& m = image();
  int c = 0;
  for (auto _ : state) {
    cv::rectangle(m, cv::Point(0, 0), cv::Point(kWidth - 1, kHeight - 1), cv::Scalar(++c & 15), cv::FILLED);
    cv_done(m);
  }
}

void CV_flood_surface(benchmark::State& state) {
  cv::Mat& m = image();
  m.setTo(0);
  int c = 0;
  for (auto _ : state) {
    cv::floodFill(m, cv::Point(0, 0), cv::Scalar((c++ & 1) + 1), nullptr, cv::Scalar(), cv::Scalar(), 4);
    cv_done(m);
  }
}

void CV_flood_triangle(benchmark::State& state) {
  cv::Mat& m = image();
  m.setTo(14);
  cv::line(m, cv::Point(0, 0), cv::Point(213, 239), cv::Scalar(2), 1, cv::LINE_8);
  cv::line(m, cv::Point(0, 479), cv::Point(213, 239), cv::Scalar(2), 1, cv::LINE_8);
  int c = 0;
  for (auto _ : state) {
    cv::floodFill(m, cv::Point(10, 30), cv::Scalar((c++ & 1) ? 14 : 6), nullptr, cv::Scalar(), cv::Scalar(),
                  4);
    cv_done(m);
  }
}

void CV_veil(benchmark::State& state) {
  cv::Mat& m = image();
  for (auto _ : state) {
    for (int i = 0; i <= 639 / 2; i += 2)
      for (int j = 0; j <= 479; j += 2) {
        m.at<std::uint8_t>(j, i + 1) = 7;
        m.at<std::uint8_t>(j, 639 - i) = 7;
      }
    cv_done(m);
  }
}

void CV_circle(benchmark::State& state) {
  cv::Mat& m = image();
  for (auto _ : state) {
    cv::circle(m, cv::Point(319, 239), 130, cv::Scalar(4), 1, cv::LINE_8);
    cv_done(m);
  }
}

void CV_pieslice(benchmark::State& state) {
  cv::Mat& m = image();
  for (auto _ : state) {
    cv::ellipse(m, cv::Point(319, 239), cv::Size(130, 130), 0, 0, 360, cv::Scalar(15), cv::FILLED,
                cv::LINE_8);
    cv::ellipse(m, cv::Point(319, 239), cv::Size(130, 130), 0, 0, 360, cv::Scalar(4), 1, cv::LINE_8);
    cv_done(m);
  }
}

void CV_fillpoly(benchmark::State& state) {
  cv::Mat& m = image();
  std::vector<cv::Point> pts;
  for (int i = 0; i < 10; ++i) pts.emplace_back(kStar[2 * i], kStar[2 * i + 1]);
  const std::vector<std::vector<cv::Point>> polys{pts};
  for (auto _ : state) {
    cv::fillPoly(m, polys, cv::Scalar(5), cv::LINE_8);
    cv::polylines(m, polys, true, cv::Scalar(15), 1, cv::LINE_8);
    cv_done(m);
  }
}

void CV_line(benchmark::State& state) {
  cv::Mat& m = image();
  for (auto _ : state) {
    cv::line(m, cv::Point(0, 0), cv::Point(639, 479), cv::Scalar(4), 1, cv::LINE_8);
    cv_done(m);
  }
}

// Hershey triplex at the bold face's cap height (57 pixels at size 7), centred like ours.
void CV_text(benchmark::State& state) {
  cv::Mat& m = image();
  const double scale = 57.0 / 21.0;
  int base = 0;
  const cv::Size box = cv::getTextSize("SWITZERLAND", cv::FONT_HERSHEY_TRIPLEX, scale, 3, &base);
  const cv::Point org(319 - box.width / 2, 239 + box.height / 2);
  for (auto _ : state) {
    cv::putText(m, "SWITZERLAND", org, cv::FONT_HERSHEY_TRIPLEX, scale, cv::Scalar(4), 3, cv::LINE_8);
    cv_done(m);
  }
}

#endif

struct Pair {
  const char* op;
  void (*ours)(benchmark::State&);
  void (*opencv)(benchmark::State&);
};

#ifdef FLAGSHOW_HAVE_OPENCV
#define FLAGSHOW_CV(f) f
#else
#define FLAGSHOW_CV(f) nullptr
#endif

const bool registered = [] {
  const Pair pairs[] = {
      {"bar_full_surface", BM_bar, FLAGSHOW_CV(CV_bar)},
      {"floodfill_whole_surface", BM_flood_surface, FLAGSHOW_CV(CV_flood_surface)},
      {"floodfill_triangle", BM_flood_triangle, FLAGSHOW_CV(CV_flood_triangle)},
      {"caption_veil_putpixel", BM_veil_putpixel, FLAGSHOW_CV(CV_veil)},
      {"circle_r130", BM_circle, FLAGSHOW_CV(CV_circle)},
      {"pieslice_full_r130", BM_pieslice, FLAGSHOW_CV(CV_pieslice)},
      {"fillpoly_star10", BM_fillpoly, FLAGSHOW_CV(CV_fillpoly)},
      {"line_corner_to_corner", BM_line, FLAGSHOW_CV(CV_line)},
      {"outtextxy_switzerland_bold7", BM_text, FLAGSHOW_CV(CV_text)},
  };
  for (const Pair& p : pairs) {
    benchmark::RegisterBenchmark((std::string("ours/") + p.op).c_str(), p.ours);
    if (p.opencv) benchmark::RegisterBenchmark((std::string("opencv/") + p.op).c_str(), p.opencv);
  }
  // The same veil straight into the Surface, without the show's call (context, open check).
  benchmark::RegisterBenchmark("ours/caption_veil_surface_put", BM_veil_put);
  return true;
}();

}  // namespace
}  // namespace flagshow
