"""The preview page in a real browser: headless Chromium driven by chromedriver, with real clicks,
keys and pointer drags, against rodaveda-preview on 127.0.0.1. Then the latency figures, measured
in the browser and printed for the log (never asserted: timing belongs to benchmarks).

Run: /usr/bin/python3 preview_browser.py PREVIEW RENDERER OUTDIR
"""
import base64
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select, WebDriverWait

PREVIEW, RENDERER, OUTDIR = sys.argv[1:4]
os.makedirs(OUTDIR, exist_ok=True)
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)


def start_server():
    server = subprocess.Popen([PREVIEW, "--port", "0"], stdout=subprocess.PIPE, text=True)
    line = server.stdout.readline()
    match = re.search(r"http://127\.0\.0\.1:\d+/", line)
    if not match:
        server.kill()
        raise SystemExit("rodaveda-preview printed no address: " + line)
    return server, match.group(0)


def start_browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--window-size=1700,1100", f"--user-data-dir={profile}"):
        options.add_argument(arg)
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def row(driver, name):
    return driver.find_element(By.CSS_SELECTOR, f'#controls [data-name="{name}"]')


def shown(driver, name):
    return row(driver, name).is_displayed()


def controls(driver):
    return {c["name"]: c for c in driver.execute_script("return window.rodavedaPreview.state.controls")}


def settle(driver):
    """Waits until no change and no frame is on its way."""
    WebDriverWait(driver, 60).until(lambda d: d.execute_script(
        "return window.rodavedaPreview.idle() && document.body.dataset.ready === 'true'"))
    driver.execute_async_script("const done = arguments[0]; window.rodavedaPreview.requestFrame(false).then(done);")


def render_cli(args, out):
    subprocess.run([RENDERER, *args, "-o", out], check=True)
    with open(out, "rb") as f:
        return f.read()


def fetch_bytes(driver, url):
    data = driver.execute_async_script("""
        const [url, done] = arguments;
        fetch(url).then(r => r.arrayBuffer()).then(b => {
          let s = ''; const u = new Uint8Array(b);
          for (let i = 0; i < u.length; i += 8192) s += String.fromCharCode(...u.subarray(i, i + 8192));
          done(btoa(s));
        });""", url)
    return base64.b64decode(data)


def canvas_sum(driver):
    return driver.execute_script("""
        const c = document.getElementById('canvas'); const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        let s = 0; for (let i = 0; i < d.length; i += 97) s += d[i]; return s;""")


def set_number(driver, name, value):
    box = row(driver, name).find_element(By.CSS_SELECTOR, "input.number")
    box.click()
    box.send_keys(Keys.CONTROL, "a")
    box.send_keys(str(value), Keys.ENTER)
    settle(driver)


def main():
    server, address = start_server()
    profile = tempfile.mkdtemp(prefix="rodaveda-preview-chromium-")
    driver = start_browser(profile)
    try:
        driver.get(address)
        WebDriverWait(driver, 60).until(lambda d: d.execute_script("return document.body.dataset.ready === 'true'"))
        settle(driver)

        # Polygon wakes Form Points.
        check(not shown(driver, "Form Points"), "Form Points hidden for Linear")
        Select(row(driver, "Rodaveda Geometry").find_element(By.TAG_NAME, "select")).select_by_visible_text("Polygon")
        settle(driver)
        check(shown(driver, "Form Points"), "Form Points shown for Polygon")
        Select(row(driver, "Rodaveda Geometry").find_element(By.TAG_NAME, "select")).select_by_visible_text("Linear")
        settle(driver)

        # Two Points puts Start and End where Size & Angle had the gradient: as the renderer does.
        Select(row(driver, "Coord Mode").find_element(By.TAG_NAME, "select")).select_by_visible_text("Two Points")
        settle(driver)
        cli = json.loads(subprocess.run([RENDERER, "--set", "Coord Mode=Two Points", "--controls=json"],
                                        check=True, capture_output=True, text=True).stdout)
        cli = {c["name"]: c for c in cli["params"]}
        page = controls(driver)
        check(shown(driver, "Rodaveda Start") and shown(driver, "Rodaveda End") and not shown(driver, "Rodaveda Center"),
              "Two Points shows Start and End, hides Center")
        check(page["Rodaveda Start"]["value"] == cli["Rodaveda Start"]["value"] and
              page["Rodaveda End"]["value"] == cli["Rodaveda End"]["value"],
              f"Start/End {page['Rodaveda Start']['value']} {page['Rodaveda End']['value']} as the renderer puts them")

        # Drag the End handle at zoom 0.5 with a real pointer: value, frame and guides follow.
        Select(driver.find_element(By.ID, "zoom")).select_by_visible_text("0.5")
        settle(driver)
        canvas = driver.find_element(By.ID, "canvas")
        end = page["Rodaveda End"]["value"]
        before = canvas_sum(driver)
        frames_before = driver.execute_script("return window.rodavedaPreview.stats.frames.length")
        width = canvas.size["width"]
        height = canvas.size["height"]
        # Offsets from the element's centre (Selenium 4): the handle at panel (end * 0.5).
        sx, sy = end[0] * 0.5 - width / 2, end[1] * 0.5 - height / 2
        actions = ActionChains(driver, duration=0)
        actions.move_to_element_with_offset(canvas, int(sx), int(sy)).click_and_hold()
        moves = 100
        for i in range(moves):
            actions.move_by_offset(2 if i % 2 == 0 else 1, -1)
        actions.release().perform()
        settle(driver)
        # 100 moves of (1.5, -1) panel pixels at zoom 0.5 = (300, -200) layer pixels.
        page = controls(driver)
        new_end = page["Rodaveda End"]["value"]
        check(abs(new_end[0] - (int(sx) + width / 2 + 150) * 2) <= 2.5 and abs(new_end[1] - (int(sy) + height / 2 - 100) * 2) <= 2.5,
              f"End followed the pointer to {new_end}")
        shown_value = row(driver, "Rodaveda End").find_element(By.CSS_SELECTOR, "input.x").get_attribute("value")
        check(abs(float(shown_value) - new_end[0]) < 0.01, "the End control shows the dragged value")
        check(canvas_sum(driver) != before, "the frame changed")
        overlay = driver.execute_script("return window.rodavedaPreview.state.overlay")
        ends = [p for c in overlay["calls"] if c["op"] == "stroke" for p in c["points"]]
        check(any(abs(p[0] - new_end[0] * 0.5) < 0.01 and abs(p[1] - new_end[1] * 0.5) < 0.01 for p in ends),
              "a guide ends at the new End")
        renders = driver.execute_script("return window.rodavedaPreview.stats.frames.length") - frames_before
        check(renders < moves, f"a drag of {moves} moves drew {renders} frames, not one per move")
        driver.save_screenshot(os.path.join(OUTDIR, "drag.png"))

        # Swap Colors.
        row(driver, "Swap Colors").find_element(By.TAG_NAME, "button").click()
        settle(driver)
        page = controls(driver)
        check(page["Start Color"]["value"] == "#000000" and page["End Color"]["value"] == "#ffffff", "Swap Colors swapped")

        # Two keyframes on Opacity and a scrub between them.
        set_number(driver, "Opacity", 20)
        row(driver, "Opacity").find_element(By.CSS_SELECTOR, "button.key").click()
        settle(driver)
        slider = driver.find_element(By.ID, "time")
        slider.click()
        slider.send_keys(Keys.HOME)
        for _ in range(30):
            slider.send_keys(Keys.ARROW_RIGHT)
        settle(driver)
        set_number(driver, "Opacity", 80)
        for _ in range(15):
            slider.send_keys(Keys.ARROW_LEFT)
        settle(driver)
        opacity = controls(driver)["Opacity"]["value"]
        check(driver.find_element(By.ID, "time").get_attribute("value") == "15" and abs(opacity - 50) < 1e-9,
              f"at frame 15 Opacity is {opacity}, halfway between its keyframes")

        # The composition panel at zoom 2: the guides where the renderer's display list puts them.
        Select(driver.find_element(By.ID, "panel")).select_by_visible_text("Composition")
        Select(driver.find_element(By.ID, "zoom")).select_by_visible_text("2")
        settle(driver)
        project = fetch_bytes(driver, f"/api/sessions/{driver.execute_script('return window.rodavedaPreview.state.session')}/project")
        look = os.path.join(OUTDIR, "look.json")
        with open(look, "wb") as f:
            f.write(project)
        listing = os.path.join(OUTDIR, "guides.json")
        subprocess.run([RENDERER, "--project", look, "--time", "0.5", "--overlay", listing, "--panel", "comp", "--zoom", "2"], check=True)
        with open(listing) as f:
            expected = json.load(f)
        overlay = driver.execute_script("return window.rodavedaPreview.state.overlay")
        check(overlay["calls"] == expected["calls"] and overlay["width"] == expected["width"],
              "the composition panel's guides are the renderer's display list")
        driver.save_screenshot(os.path.join(OUTDIR, "composition.png"))

        # Copy the project; the renderer renders it to the page's frame, byte for byte.
        driver.find_element(By.ID, "copy-project").click()
        WebDriverWait(driver, 30).until(lambda d: d.find_element(By.ID, "clipboard").get_attribute("value"))
        copied = driver.find_element(By.ID, "clipboard").get_attribute("value")
        with open(look, "w") as f:
            f.write(copied)
        expected_png = render_cli(["--project", look, "--time", "0.5"], os.path.join(OUTDIR, "cli.png"))
        session = driver.execute_script("return window.rodavedaPreview.state.session")
        page_png = fetch_bytes(driver, f"/api/sessions/{session}/frame?frame=15&fps=30&format=png")
        check(page_png == expected_png, "the page's frame and rodaveda-render's are the same bytes")

        # The README's picture: the layer panel at zoom 0.5 with the gradient and its guides,
        # its colours typed into the hex fields.
        Select(driver.find_element(By.ID, "panel")).select_by_visible_text("Layer")
        Select(driver.find_element(By.ID, "zoom")).select_by_visible_text("0.5")
        for name, colour in (("Start Color", "#ff8800"), ("End Color", "#1a2a6c")):
            hex_box = row(driver, name).find_element(By.CSS_SELECTOR, "input.hex")
            hex_box.click()
            hex_box.send_keys(Keys.CONTROL, "a")
            hex_box.send_keys(colour, Keys.ENTER)
            settle(driver)
        Select(row(driver, "Repeat Mode").find_element(By.TAG_NAME, "select")).select_by_visible_text("Mirror")
        settle(driver)
        page = controls(driver)
        check(page["Start Color"]["value"] == "#ff8800" and page["End Color"]["value"] == "#1a2a6c", "colours typed as hex")
        driver.save_screenshot(os.path.join(OUTDIR, "preview.png"))

        # The state survives a reload.
        driver.refresh()
        WebDriverWait(driver, 60).until(lambda d: d.execute_script("return document.body.dataset.ready === 'true'"))
        settle(driver)
        page = controls(driver)
        check(page["Rodaveda End"]["value"] == new_end and driver.find_element(By.ID, "time").get_attribute("value") == "15",
              "a reload keeps the session and the time")

        benchmark(driver)
    finally:
        driver.quit()
        server.terminate()
        server.wait(timeout=10)
    if failures:
        print(f"{len(failures)} failed: " + "; ".join(failures))
        return 1
    return 0


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def benchmark(driver):
    """From a handle's pointer move to the new frame on screen, and from a control change to the
    new frame, at 1920x1080 8 bits; measured in the page with performance.now()."""
    driver.set_script_timeout(240)
    figures = driver.execute_async_script("""
        const done = arguments[0];
        const p = window.rodavedaPreview;
        const canvas = document.getElementById('canvas');
        // Waits for the next frame on screen, for ten seconds at most.
        const next = async (target) => {
          const limit = performance.now() + 10000;
          while (p.stats.frames.length === target && performance.now() < limit) await new Promise(r => setTimeout(r, 1));
        };
        performance.setResourceTimingBufferSize(5000);
        performance.clearResourceTimings();
        (async () => {
          const out = { drag: [], full: [] };
          const end = p.state.controls.find(c => c.name === 'Rodaveda End').value;
          for (let i = 0; i < 40; i++) {            // a handle move, drawn at draft quality
            const target = p.stats.frames.length;
            const t0 = performance.now();
            await p.change('set', 'Rodaveda End', `${end[0] + (i % 10)},${end[1]}`, true);
            await next(target);
            out.drag.push(performance.now() - t0);
          }
          for (let i = 0; i < 20; i++) {            // a control change, drawn at full quality
            const target = p.stats.frames.length;
            const t0 = performance.now();
            await p.change('set', 'Rodaveda Size', String(400 + i), false);
            await next(target);
            out.full.push(performance.now() - t0);
          }
          // Where a frame's time went: the server's own steps (its Server-Timing header), the
          // wait for the answer's first byte, and the transfer.
          out.steps = performance.getEntriesByType('resource').filter(e => e.name.includes('/frame?')).map(e => {
            const step = { draft: !e.name.includes('downsample=1'), wait: e.responseStart - e.requestStart,
                           transfer: e.responseEnd - e.responseStart };
            for (const s of e.serverTiming) step[s.name] = s.duration;
            return step;
          });
          done(out);
        })();""")
    steps = figures.pop("steps")
    for kind, values in figures.items():
        print(f"latency {kind:4s} 1920x1080 8-bit: median {statistics.median(values):6.1f} ms, "
              f"95th percentile {percentile(values, 95):6.1f} ms over {len(values)}", flush=True)
    for kind, draft in (("drag", True), ("full", False)):
        frames = [s for s in steps if s["draft"] == draft]
        if not frames:
            continue
        parts = ", ".join(f"{name} {statistics.median(s.get(name, 0) for s in frames):.1f}"
                          for name in ("render", "pixels", "wait", "transfer"))
        print(f"frame   {kind:4s} medians over {len(frames)} (ms): {parts}", flush=True)


if __name__ == "__main__":
    sys.exit(main())
