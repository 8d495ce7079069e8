// Skia's CPU raster backend as a second peer: the scenes are written once as drawing commands
// (skia_script), a node process running bench/skia_peer.js draws them with npm's @napi-rs/canvas,
// and the time of each draw comes back over a pipe, taken alternately with ours as for cairo. The
// canvas records calls and rasterizes at the next pixel read, so Skia's time is that playback
// alone; the time of the calls is reported apart. One line per scene:
// "skia-ratio <scene> <ours/skia time> mad <mean absolute difference per channel> calls <ms> ours <ms>
// skia <ms>" (the best playback times of both).
// scripts/bench installs the package into the build folder; without it the lines say why not.
#pragma once

#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/cairo_peer.h"

extern char** environ;

namespace bench_support {

// The drawing commands of one or more scenes in the text form skia_peer.js reads. A renderer for
// Skia emits them the way the cairo renderer makes its calls.
class skia_script {
public:
    skia_script(int w, int h) { words("size", {double(w), double(h)}); }

    void scene(const std::string& name)
    {
        m_text.append("scene ").append(name).append("\n");
    }
    void rule(bool even_odd) { m_text += even_odd ? "rule evenodd\n" : "rule nonzero\n"; }
    // cap: butt, round, square; join: miter, round, bevel.
    void pen(double width, const char* cap, const char* join)
    {
        words("pen", {width});
        m_text.pop_back();
        m_text.append(" ").append(cap).append(" ").append(join).append("\n");
    }
    void colour(unsigned r, unsigned g, unsigned b, unsigned a) { words("colour", {double(r), double(g), double(b), double(a)}); }
    // A path is begun, built from these and then filled or stroked.
    void begin_path() { m_text += "path"; }
    void move_to(double x, double y) { op('M', {x, y}); }
    void line_to(double x, double y) { op('L', {x, y}); }
    void quad_to(double cx, double cy, double x, double y) { op('Q', {cx, cy, x, y}); }
    void cubic_to(double x1, double y1, double x2, double y2, double x, double y) { op('C', {x1, y1, x2, y2, x, y}); }
    void ellipse(double cx, double cy, double rx, double ry) { op('E', {cx, cy, rx, ry}); }
    void close() { m_text += " Z"; }
    void fill() { m_text += "\nfill\n"; }
    void stroke() { m_text += "\nstroke\n"; }

    // The drawing surface's paints (skia_peer.js says what each does). Colours are straight R, G,
    // B, A.
    struct stop {
        double offset;
        unsigned r, g, b, a;
    };
    void clear(unsigned r, unsigned g, unsigned b, unsigned a)
    {
        words("clear", {double(r), double(g), double(b), double(a)});
    }
    void linear(double x0, double y0, double x1, double y1, std::initializer_list<stop> stops)
    {
        m_text.append("linear");
        values({x0, y0, x1, y1});
        add_stops(stops);
    }
    void radial(double x0, double y0, double r0, double x1, double y1, double r1,
        std::initializer_list<stop> stops)
    {
        m_text.append("radial");
        values({x0, y0, r0, x1, y1, r1});
        add_stops(stops);
    }
    // Canvas's blur is twice the standard deviation of its Gaussian.
    void shadow(double dx, double dy, double blur, unsigned r, unsigned g, unsigned b, unsigned a)
    {
        words("shadow", {dx, dy, blur, double(r), double(g), double(b), double(a)});
    }
    void shadow_off() { shadow(0, 0, 0, 0, 0, 0, 0); }
    // The path just built clips what follows, until unclip().
    void clip() { m_text += "\nclip\n"; }
    void unclip() { m_text += "unclip\n"; }
    void font(double size, const std::string& file)
    {
        m_text.append("font");
        values({size});
        m_text.append(" ").append(file).append("\n");
    }
    void text(double x, double y, const std::string& s)
    {
        m_text.append("text");
        values({x, y});
        m_text.append(" ").append(s).append("\n");
    }

    const std::string& text() const { return m_text; }

private:
    // Each value exactly (17 digits), so both sides draw the same geometry.
    void values(std::initializer_list<double> list)
    {
        for (double v : list) {
            char buf[32];
            std::snprintf(buf, sizeof buf, " %.17g", v);
            m_text.append(buf);
        }
    }
    void add_stops(std::initializer_list<stop> stops)
    {
        for (const stop& st : stops)
            values({st.offset, double(st.r), double(st.g), double(st.b), double(st.a)});
        m_text.push_back('\n');
    }
    void op(char c, std::initializer_list<double> list)
    {
        m_text.push_back(' ');
        m_text.push_back(c);
        values(list);
    }
    // A line: the word, the values, a newline.
    void words(const char* word, std::initializer_list<double> list)
    {
        m_text.append(word);
        values(list);
        m_text.push_back('\n');
    }

    std::string m_text;
};

// The node process that draws for Skia; ok() is false (and why() says why) when it could not be
// started or the package not loaded.
class skia_process {
public:
    explicit skia_process(const std::string& script_text)
    {
        const auto dir = std::filesystem::temp_directory_path();
        m_scenes = (dir / ("dialora_skia_" + std::to_string(getpid()) + ".txt")).string();
        m_picture = (dir / ("dialora_skia_" + std::to_string(getpid()) + ".rgba")).string();
        std::ofstream(m_scenes) << script_text;

        int to_child[2], from_child[2];
        if (pipe(to_child) != 0 || pipe(from_child) != 0) {
            m_why = "no pipe";
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
        posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
        posix_spawn_file_actions_addclose(&actions, to_child[1]);
        posix_spawn_file_actions_addclose(&actions, from_child[0]);
        setenv("NODE_PATH", DIALORA_SKIA_MODULES, 1);
        // A node that ends early must not take the benchmark with it: writes to it then fail.
        signal(SIGPIPE, SIG_IGN);
        std::string script = DIALORA_SKIA_SCRIPT;
        char node[] = "node";
        char* argv[] = {node, script.data(), m_scenes.data(), nullptr};
        const int spawned = posix_spawnp(&m_pid, "node", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(to_child[0]);
        close(from_child[1]);
        m_in = fdopen(to_child[1], "w");
        m_out = fdopen(from_child[0], "r");
        if (spawned != 0) {
            m_pid = 0;
            m_why = "node could not be started (scripts/bench installs nodejs)";
            return;
        }
        const std::string first = reply();
        if (first.rfind("ready", 0) == 0) return;
        m_why = first.empty() ? "node ended without answering" : first.substr(first.find(' ') + 1);
    }
    ~skia_process()
    {
        if (m_in) std::fclose(m_in);
        if (m_out) std::fclose(m_out);
        if (m_pid > 0) waitpid(m_pid, nullptr, 0);
        std::remove(m_scenes.c_str());
        std::remove(m_picture.c_str());
    }
    skia_process(const skia_process&) = delete;
    skia_process& operator=(const skia_process&) = delete;

    bool ok() const { return m_why.empty(); }
    const std::string& why() const { return m_why; }

    // Draws the scene once more on the same canvas; the playback time in seconds, the call time in
    // call_seconds.
    double draw(const std::string& scene, double& call_seconds)
    {
        std::fprintf(m_in, "draw %s\n", scene.c_str());
        std::fflush(m_in);
        double calls = 0, playback = 0;
        if (std::sscanf(reply().c_str(), "%lf %lf", &calls, &playback) != 2) {
            m_why = "node stopped answering";
            return 1e300;
        }
        call_seconds = calls / 1000;
        return playback / 1000;
    }
    // The scene drawn once on white, as premultiplied B,G,R,A like ours (the picture stays opaque).
    bool picture_of(const std::string& scene, picture& pic)
    {
        std::fprintf(m_in, "picture %s %s\n", scene.c_str(), m_picture.c_str());
        std::fflush(m_in);
        if (reply() != "ok") return false;
        std::ifstream f(m_picture, std::ios::binary);
        std::vector<char> rgba((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        if (rgba.size() != pic.px.size()) return false;
        for (std::size_t i = 0; i < rgba.size(); i += 4) {
            pic.px[i] = std::uint8_t(rgba[i + 2]);
            pic.px[i + 1] = std::uint8_t(rgba[i + 1]);
            pic.px[i + 2] = std::uint8_t(rgba[i]);
            pic.px[i + 3] = std::uint8_t(rgba[i + 3]);
        }
        return true;
    }

private:
    std::string reply()
    {
        char buf[512];
        if (!m_out || !std::fgets(buf, sizeof buf, m_out)) return {};
        std::string s(buf);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        return s;
    }

    std::string m_scenes, m_picture, m_why;
    pid_t m_pid = 0;
    FILE* m_in = nullptr;
    FILE* m_out = nullptr;
};

// One "skia-ratio" line for a scene of the drawing surface, which the script holds under the same
// name: "skia-ratio <scene> <best ours/skia> median <median ours/skia> mad <difference> ours <best>
// <median> ms skia <best> <median> ms". pic is ours drawn once on white; ours() draws the scene
// again (clearing first, as the Skia scene does). The pictures go to the pictures folder as
// <scene>_ours/_skia.
template <class Ours>
best_times print_skia_scene_ratio(skia_process& skia, const char* scene, picture& pic, Ours ours)
{
    picture theirs(pic.w, pic.h);
    if (!skia.picture_of(scene, theirs)) {
        std::printf("skia-ratio %s failed: no picture\n", scene);
        return {0, 0};
    }
#if DIALORA_HAVE_CAIRO
    save_picture(pic, std::string(scene) + "_ours");
    save_picture(theirs, std::string(scene) + "_skia");
#endif
    const double mad = mean_abs_difference(pic, theirs);
    const best_times t = interleaved_times(ours, [&] {
        double calls = 0;
        return skia.draw(scene, calls);
    });
    if (!skia.ok()) {
        std::printf("skia-ratio %s failed: %s\n", scene, skia.why().c_str());
        return t;
    }
    std::printf("skia-ratio %s %.3f median %.3f mad %.3f ours %.3f %.3f ms skia %.3f %.3f ms\n",
        scene, t.ratio(), t.median_ratio(), mad, t.ours * 1000, t.ours_median * 1000,
        t.theirs * 1000, t.theirs_median * 1000);
    return t;
}

// One scene of ours against Skia in a program of its own: build(script) writes the Skia scene
// (after a clear), draw() draws ours (after a clear) on pic's surface, copy() gives ours as a
// picture.
template <class Build, class Draw, class Copy>
void print_skia_scene(const char* scene, int size, Build build, Draw draw, Copy copy);

// Keeps this thread, and a node process started while it lives, on the processor it runs on, so
// that both sides are timed under the same conditions; the old set of processors comes back at the
// end.
class pinned_here {
public:
    pinned_here()
    {
        m_pinned = sched_getaffinity(0, sizeof m_before, &m_before) == 0 && sched_getcpu() >= 0;
        if (m_pinned) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(sched_getcpu(), &one);
            sched_setaffinity(0, sizeof one, &one);
        }
    }
    ~pinned_here()
    {
        if (m_pinned) sched_setaffinity(0, sizeof m_before, &m_before);
    }
    pinned_here(const pinned_here&) = delete;
    pinned_here& operator=(const pinned_here&) = delete;

private:
    cpu_set_t m_before;
    bool m_pinned = false;
};

// The "skia-ratio" line of every scene: Skia renders from the commands a SkiaRenderer (built on a
// skia_script) emits for the scene; the pictures are compared, then ours and Skia's playback are
// timed alternately as interleaved_ratio does.
template <class Ours, class SkiaRenderer, class Draw>
void print_skia_ratios(int size, const char* const* names, int count, const char* prefix, Draw draw)
{
    if (std::getenv("DIALORA_BENCH_OURS_ONLY")) return;  // A/B runs of our own road
    skia_script script(size, size);
    for (int which = 0; which < count; ++which) {
        script.scene(names[which]);
        SkiaRenderer skia(script);
        draw(skia, which);
    }
    // This thread and the node process it starts share one processor, so that both sides are
    // timed under the same conditions (on a shared machine the load differs between processors).
    cpu_set_t before, one;
    const bool pinned = sched_getaffinity(0, sizeof before, &before) == 0 && sched_getcpu() >= 0;
    if (pinned) {
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        sched_setaffinity(0, sizeof one, &one);
    }
    struct restore_affinity {
        bool pinned;
        cpu_set_t* mask;
        ~restore_affinity()
        {
            if (pinned) sched_setaffinity(0, sizeof *mask, mask);
        }
    } restore{pinned, &before};
    skia_process skia(script.text());
    if (!skia.ok()) {
        std::printf("skia not available: %s\n", skia.why().c_str());
        return;
    }
    for (int which = 0; which < count; ++which) {
        picture a(size, size), b(size, size);
        {
            Ours ours(a);
            draw(ours, which);
        }
        if (!skia.picture_of(names[which], b)) {
            std::printf("skia-ratio %s failed: no picture\n", names[which]);
            continue;
        }
#if DIALORA_HAVE_CAIRO
        save_if_asked(b, std::string(prefix) + names[which] + "_skia");
#else
        (void)prefix;
#endif
        const double mad = mean_abs_difference(a, b);

        Ours ours(a);
        double calls = 1e300;
        const best_times t = interleaved_times([&] { draw(ours, which); },
                                               [&] {
                                                   double c = 0;
                                                   const double t = skia.draw(names[which], c);
                                                   calls = std::min(calls, c);
                                                   return t;
                                               });
        if (!skia.ok()) {
            std::printf("skia-ratio %s failed: %s\n", names[which], skia.why().c_str());
            return;
        }
        std::printf("skia-ratio %s %.3f mad %.3f calls %.3f ms ours %.3f ms skia %.3f ms\n", names[which], t.ratio(), mad,
                    calls * 1000, t.ours * 1000, t.theirs * 1000);
    }
}

template <class Build, class Draw, class Copy>
void print_skia_scene(const char* scene, int size, Build build, Draw draw, Copy copy)
{
    if (std::getenv("DIALORA_BENCH_OURS_ONLY")) return; // A/B runs of our own road
    skia_script script(size, size);
    script.scene(scene);
    script.clear(255, 255, 255, 255);
    build(script);
    pinned_here pinned;
    skia_process skia(script.text());
    if (!skia.ok()) {
        std::printf("skia not available: %s\n", skia.why().c_str());
        return;
    }
    draw();
    picture pic = copy();
    print_skia_scene_ratio(skia, scene, pic, draw);
}

} // namespace bench_support
