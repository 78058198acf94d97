// Measures what one paint of the video view costs (texture uploads, draw, glFinish) at the
// three capture modes' picture and paint rates, once sending all six planes on every paint and
// once reusing textures that already hold the picture. Main thread, needs an X server with GL.
// Prints a Markdown section on standard output.
#include "display/ZevViewer.h"

#include <QApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

class PaintProbe : public ZevViewer {
public:
    PaintProbe() : ZevViewer(nullptr, 2) {}
    void paintOnce()
    {
        makeCurrent();
        context()->functions()->glViewport(0, 0, width(), height());
        paintGL();
        context()->functions()->glFinish();
        doneCurrent();
    }
};

std::vector<uint8_t> picture(int width, int height, int seed)
{
    std::vector<uint8_t> p(size_t(width) * height * 3 / 2);
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = uint8_t(16 + (i / 7 + size_t(seed) * 31) % 200);
    return p;
}

struct Scenario {
    const char* name;
    int width;
    int height;
    bool blend;
    int paintsPerPicture; // 60 paints a second: 2 for 30 pictures a second, 1 for 60
};

struct Result {
    double msPerPaint;
    double planesPerPaint;
};

Result run(PaintProbe& view, const Scenario& s, bool fullUploads, int paints)
{
    view.setFullUploads(fullUploads);
    view.resetCounters();
    std::vector<uint8_t> pictures[3] = {picture(s.width, s.height, 1), picture(s.width, s.height, 2),
                                        picture(s.width, s.height, 3)};
    const int64_t uploadsBefore = view.planeUploads();
    double totalMs = 0;
    int n = 0;
    for (int i = 0; i < paints; ++i) {
        if (i % s.paintsPerPicture == 0) {
            ++n;
            view.setFrame(pictures[n % 3].data(), s.width, s.height, s.blend, n, n % 3);
        }
        // The steady state of the doubled rate: a captured picture, then the blend towards
        // the next one, one picture behind the newest.
        if (s.blend)
            view.setRenderIndex(2 * n - 2 + i % 2);
        const auto start = std::chrono::steady_clock::now();
        view.paintOnce();
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    return {totalMs / paints, double(view.planeUploads() - uploadsBefore) / paints};
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    PaintProbe view;
    view.resize(960, 540);
    view.show();
    view.grabFramebuffer(); // brings GL up
    if (!view.isValid()) {
        std::fprintf(stderr, "no OpenGL context\n");
        return 1;
    }

    const Scenario scenarios[] = {
        {"1920x1080 blended, 30 pictures/s (FHD 60)", 1920, 1080, true, 2},
        {"1920x1080 plain, 30 pictures/s (FHD 30)", 1920, 1080, false, 2},
        {"1280x720 plain, 60 pictures/s (HD 60)", 1280, 720, false, 1},
    };
    constexpr int kRuns = 11;
    constexpr int kPaints = 30;

    std::printf("## Display\n\n");
    std::printf("Cost of one paint of the video view (960x540 widget; texture uploads, draw and\n"
                "glFinish; the picture copy in setFrame is not counted), at 60 paints a second as in\n"
                "the application. \"All planes\" sends all six planes on every paint;\n"
                "\"reused\" sends a picture's three planes only when neither texture slot holds it.\n"
                "Medians of %d alternating run pairs of %d paints (the ratio is the median of the pairs'\n"
                "ratios), %s, on a shared 16-core machine. On this software renderer the\n"
                "shader's per-pixel work dominates a paint (last column: the same paints with no new\n"
                "picture); the uploads saved are the difference, and the planes sent per paint fall 4x in\n"
                "the blended mode and 2x at 1280x720. Paints that show one picture (all of them in the plain\n"
                "modes, every other one in the blended mode) use a program without the blend branch,\n"
                "which draws the same pixels; the last column sends them through the blending program,\n"
                "whose untaken branch a software renderer still runs for every pixel.\n\n",
                kRuns, kPaints, reinterpret_cast<const char*>(view.context()->functions()->glGetString(GL_RENDERER)));
    std::printf("Command: `make bench` (or `bash scripts/with-test-env.sh bash bench/display/run.sh build`).\n\n");
    std::printf("| pictures | all planes ms/paint | reused ms/paint | all / reused | planes sent per paint (all, reused) | nothing to send ms/paint | reused, one-picture paints through the blending program ms/paint |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const Scenario& s : scenarios) {
        run(view, s, true, 20); // warm-up
        // Runs alternate, and each pair gives one ratio, so a change in machine load between
        // runs does not turn into a difference between the two ways.
        std::vector<double> full, reused, ratios, still, blendProgram;
        double fullPlanes = 0, reusedPlanes = 0;
        for (int r = 0; r < kRuns; ++r) {
            const Result a = run(view, s, true, kPaints);
            const Result b = run(view, s, false, kPaints);
            full.push_back(a.msPerPaint);
            reused.push_back(b.msPerPaint);
            ratios.push_back(a.msPerPaint / b.msPerPaint);
            // The floor: the same paints with nothing new to send (draw and glFinish only).
            still.push_back(run(view, {"", s.width, s.height, s.blend, kPaints}, false, kPaints).msPerPaint);
            // The paints of one picture through the blending program, as before it had a
            // program of its own (the blended paints are the same either way).
            view.setBlendProgramAlways(true);
            blendProgram.push_back(run(view, s, false, kPaints).msPerPaint);
            view.setBlendProgramAlways(false);
            fullPlanes = a.planesPerPaint;
            reusedPlanes = b.planesPerPaint;
        }
        std::printf("| %s | %.2f | %.2f | %.2fx | %.1f, %.1f | %.2f | %.2f |\n", s.name, median(full),
                    median(reused), median(ratios), fullPlanes, reusedPlanes, median(still), median(blendProgram));
    }

    std::printf("\n");
    return 0;
}
