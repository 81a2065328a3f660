"""The rodaveda module against rodaveda-render: the same session gives the same frame, byte for byte.

Run by CTest (python.module) with PYTHONPATH at the built module and RODAVEDA_RENDER the built
renderer; needs NumPy and OpenImageIO's Python module (to read the renderer's files back).
"""
import json
import os
import subprocess
import threading
import time

import numpy as np
import OpenImageIO as oiio
import pytest

import rodaveda

RENDER = os.environ.get("RODAVEDA_RENDER", "rodaveda-render")
WARNING = ("Lumora Rodaveda: Start/End or Center/Rotation/Size are keyframed, so they were not "
           "converted into each other. The gradient may jump.")


def run_renderer(*args):
    return subprocess.run([RENDER, *args], capture_output=True, text=True)


def read_straight(path):
    """The file's pixels as stored: straight alpha kept straight, the file's own type."""
    config = oiio.ImageSpec()
    config.attribute("oiio:UnassociatedAlpha", 1)
    image = oiio.ImageInput.open(str(path), config)
    assert image, oiio.geterror()
    pixels = image.read_image(format=oiio.UNKNOWN)
    image.close()
    return pixels


def control(listing, name):
    return next(p for p in listing["params"] if p["name"] == name)


# ---- a frame from Python equals the renderer's --------------------------------------------

# One session in both forms: the Python calls and the renderer's options, in the same order.
LOOK = [("set", "Rodaveda Geometry", "Polygon", "Rodaveda Geometry=Polygon"),
        ("set", "Form Points", 7, "Form Points=7"),
        ("set", "Start Color", "#ff8800", "Start Color=#ff8800"),
        ("key", "Opacity", (0.0, 0), "Opacity@0=0"),
        ("key", "Opacity", (1.0, 100), "Opacity@1=100"),
        ("set", "End Opacity", 30.5, "End Opacity=30.5"),
        ("press", "Swap Colors", None, "Swap Colors=press")]


def play(session):
    for op, name, value, _ in LOOK:
        if op == "set":
            session.set(name, value)
        elif op == "key":
            session.key(name, value[0], value[1])
        else:
            session.press(name)


def renderer_args():
    args = []
    for op, _, _, text in LOOK:
        args += ["--key" if op == "key" else "--set", text]
    return args


@pytest.mark.parametrize("bits, dtype", [(8, np.uint8), (16, np.uint16), (32, np.float32)])
def test_frame_equals_renderer_byte_for_byte(tmp_path, bits, dtype):
    session = rodaveda.Session(width=97, height=61, bits=bits)
    session.time = 0.5  # the renderer makes the changes at its start, --time
    play(session)
    frame = session.render(time=0.5)
    assert frame.dtype == dtype and frame.shape == (61, 97, 4)
    out = tmp_path / "frame.tif"
    done = run_renderer("--size", "97x61", "--bits", str(bits), *renderer_args(), "--time", "0.5", "-o", str(out))
    assert done.returncode == 0, done.stderr
    expected = read_straight(out)
    assert expected.dtype == dtype
    assert frame.tobytes() == expected.tobytes()


def test_frame_number_downsample_window_and_threads_match_renderer(tmp_path):
    # The renderer's frame 24 at 24 fps lies one second in, where it makes the changes; here frame
    # 30 of a sequence starting at 6, with the changes made at one second.
    at_one = rodaveda.Session(width=120, height=80, bits=16)
    at_one.time = 1.0
    play(at_one)
    frame = at_one.render(frame=30, fps=24, start_frame=6, downsample=2, threads=3)
    assert frame.shape == (40, 60, 4)
    out = tmp_path / "f.##.png"
    done = run_renderer("--size", "120x80", "--bits", "16", *renderer_args(), "--frames", "24", "--fps", "24",
                        "--downsample", "2", "-o", str(out))
    assert done.returncode == 0, done.stderr
    assert frame.tobytes() == read_straight(tmp_path / "f.24.png").tobytes()
    # A source window is that part of the whole frame, pixel for pixel.
    whole = at_one.render(time=1.0)
    part = at_one.render(time=1.0, window=(10, 20, 50, 70))
    assert part.shape == (50, 40, 4)
    assert np.array_equal(part, whole[20:70, 10:50])
    tiled = at_one.render(time=1.0, tile=(32, 16))
    assert np.array_equal(tiled, whole)


# ---- layers from arrays ----------------------------------------------------------------------

@pytest.mark.parametrize("dtype, channels", [(np.uint8, 4), (np.uint16, 3), (np.float32, 4)])
def test_layer_array_renders_as_the_same_picture_given_to_the_renderer(tmp_path, dtype, channels):
    rng = np.random.default_rng(7)
    if dtype == np.float32:
        layer = rng.random((23, 31, channels), dtype=np.float32)
    else:
        layer = rng.integers(0, np.iinfo(dtype).max + 1, size=(23, 31, channels), dtype=dtype)
    plate = tmp_path / "plate.tif"
    out = oiio.ImageOutput.create(str(plate))
    kind = {np.uint8: oiio.UINT8, np.uint16: oiio.UINT16, np.float32: oiio.FLOAT}[dtype]
    layout = oiio.ImageSpec(31, 23, channels, kind)
    if channels == 4:
        layout.attribute("oiio:UnassociatedAlpha", 1)
    assert out.open(str(plate), layout) and out.write_image(layer) and out.close()
    assert np.array_equal(read_straight(plate), layer)

    session = rodaveda.Session(layer=layer)
    session.set("Blend Mode", "Screen")
    session.set("Opacity", 70)
    frame = session.render()
    assert frame.dtype == dtype and frame.shape == (23, 31, 4)
    rendered = tmp_path / "graded.tif"
    done = run_renderer("--input", str(plate), "--set", "Blend Mode=Screen", "--set", "Opacity=70", "-o", str(rendered))
    assert done.returncode == 0, done.stderr
    assert frame.tobytes() == read_straight(rendered).tobytes()


def test_layer_array_round_trip_at_zero_opacity():
    # The effect at 0 % opacity leaves the layer as it was: 8-bit values come back unchanged,
    # 3 channels with an opaque alpha.
    layer = np.arange(5 * 7 * 3, dtype=np.uint8).reshape(5, 7, 3)
    session = rodaveda.Session(layer=layer)
    session.set("Opacity", 0)
    frame = session.render()
    assert np.array_equal(frame[..., :3], layer)
    assert np.all(frame[..., 3] == 255)


def test_layer_arrays_of_other_kinds_are_refused_with_the_reason():
    with pytest.raises(ValueError, match="uint8, uint16 .* or float32; this array holds float64"):
        rodaveda.Session(layer=np.zeros((4, 4, 4)))
    with pytest.raises(ValueError, match="3 or 4 channels"):
        rodaveda.Session(layer=np.zeros((4, 4, 2), dtype=np.uint8))
    with pytest.raises(ValueError, match="3 or 4 channels"):
        rodaveda.Session(layer=np.zeros((4, 4), dtype=np.uint8))


# ---- the calls and what they answer --------------------------------------------------------

def test_controls_follow_a_users_changes_and_show_the_warning():
    session = rodaveda.Session(width=1920, height=1080)
    listing = session.controls()
    assert control(listing, "Coord Mode")["hidden"] is False
    assert listing["message"] is None
    # Two Points converts Center (960, 540), Rotation 180, Size 500 into Start (960, 290), End (960, 790).
    session.set("Coord Mode", "Two Points")
    listing = session.controls()
    assert control(listing, "Rodaveda Start")["value"] == [960, 290]
    assert control(listing, "Rodaveda End")["value"] == [960, 790]
    assert control(listing, "Rodaveda Center")["hidden"] is True
    session.set("Rodaveda End", (1500, 540))
    assert control(session.controls(), "Rodaveda End")["value"] == [1500, 540]
    # A keyframe on the placement, then back to Size & Angle: the effect refuses to convert.
    session.key("Rodaveda Start", 1.0, (100, 100))
    session.set("Coord Mode", "Size & Angle")
    listing = session.controls()
    assert listing["message"] == WARNING
    assert session.warnings == [WARNING]
    assert control(listing, "Rodaveda Center")["value"] == [960, 540]


def test_press_swaps_and_keyframes_interpolate():
    session = rodaveda.Session(width=16, height=16)
    session.set("End Opacity", 40)
    session.press("Swap Colors")
    listing = session.controls()
    assert control(listing, "Start Opacity")["value"] == 40
    assert control(listing, "End Opacity")["value"] == 100
    assert control(listing, "Start Color")["value"] == "#000000"
    session.key("Opacity", 0.0, 0)
    session.key("Opacity", 1.0, 100)
    session.time = 0.25
    assert control(session.controls(), "Opacity")["value"] == 25


def test_overlay_is_the_renderers_display_list(tmp_path):
    session = rodaveda.Session(width=480, height=270)
    session.set("Rodaveda Geometry", "Angular")
    listing = session.overlay(panel="comp", zoom=2.0, layer_rotation=30)
    out = tmp_path / "guides.json"
    done = run_renderer("--size", "480x270", "--set", "Rodaveda Geometry=Angular", "--overlay", str(out),
                        "--panel", "comp", "--zoom", "2", "--layer-rotation", "30")
    assert done.returncode == 0, done.stderr
    assert listing == json.loads(out.read_text())
    assert listing["panel"] == "comp" and (listing["width"], listing["height"]) == (960, 540)
    assert listing["calls"]


def test_project_out_and_in_equals_save_project(tmp_path):
    session = rodaveda.Session(width=64, height=48, bits=32)
    play(session)
    mine = tmp_path / "mine.json"
    session.save_project(str(mine))
    theirs = tmp_path / "theirs.json"
    done = run_renderer("--size", "64x48", *renderer_args(), "--save-project", str(theirs))
    assert done.returncode == 0, done.stderr
    assert json.loads(mine.read_text()) == json.loads(theirs.read_text())
    assert json.loads(session.project()) == json.loads(theirs.read_text())
    # Loaded back (no change replayed: the swap is not pressed again) it renders the same frame.
    again = rodaveda.Session.from_project(str(mine), width=64, height=48, bits=32)
    assert again.render(time=0.5).tobytes() == session.render(time=0.5).tobytes()
    # A frame the renderer wrote carries its project.
    frame = tmp_path / "frame.exr"
    assert run_renderer("--size", "64x48", "--bits", "32", "--project", str(theirs), "-o", str(frame)).returncode == 0
    from_frame = rodaveda.Session.from_project(str(frame), width=64, height=48, bits=32)
    assert from_frame.controls()["params"] == again.controls()["params"]


def test_params_lists_the_table_as_the_renderer_does():
    done = run_renderer("--list-params=json")
    assert done.returncode == 0, done.stderr
    assert rodaveda.params() == json.loads(done.stdout)


# ---- errors ----------------------------------------------------------------------------------

@pytest.mark.parametrize("call, message", [
    (lambda s: s.set("Bogus", 1), 'no parameter named "Bogus"'),
    (lambda s: s.set("Rodaveda Geometry", "Hexagon"), '"Rodaveda Geometry"'),
    (lambda s: s.set("Rodaveda Size", 0), '"Rodaveda Size"'),
    (lambda s: s.set("Rodaveda Center", object()), "a value is text, a number"),
    (lambda s: s.key("Coord Mode", 1.0, 2), '"Coord Mode"'),
    (lambda s: s.press("Opacity"), '"Opacity"'),
    (lambda s: s.render(downsample=0), "downsample 0"),
    (lambda s: s.render(time=1.0, frame=3), "not both"),
    (lambda s: s.render(path="classic", tile=(4, 4)), "smart path only"),
    (lambda s: s.render(window=(0, 0, 100, 100)), "lies outside"),
    (lambda s: s.overlay(panel="timeline"), "panel"),
    (lambda s: s.overlay(zoom=1000), "--zoom"),
    (lambda s: s.fail_host_call("checkout_output=x"), "bad code"),
])
def test_bad_names_and_values_raise_value_error_with_the_renderers_message(call, message):
    session = rodaveda.Session(width=16, height=16)
    with pytest.raises(ValueError, match=message):
        call(session)


def test_set_and_key_on_one_parameter_is_refused_as_the_renderer_refuses_it():
    session = rodaveda.Session(width=16, height=16)
    session.key("Opacity", 0.0, 50)
    with pytest.raises(ValueError) as raised:
        session.set("Opacity", 80)
    done = run_renderer("--size", "16x16", "--key", "Opacity@0=50", "--set", "Opacity=80", "--controls")
    assert done.returncode == 2
    assert str(raised.value) in done.stderr


def test_missing_project_raises_value_error(tmp_path):
    with pytest.raises(ValueError, match="nothing.json"):
        rodaveda.Session.from_project(str(tmp_path / "nothing.json"))


def test_a_failed_host_call_is_a_runtime_error_and_the_session_goes_on():
    session = rodaveda.Session(width=8, height=8)
    good = session.render()
    session.fail_host_call("checkout_output@2=4")  # the second render from here on
    assert np.array_equal(session.render(), good)
    with pytest.raises(RuntimeError, match=r"rendering the frame failed: host error 4 \(PF_Err_OUT_OF_MEMORY\)"):
        session.render()
    assert np.array_equal(session.render(), good)


# ---- threads ---------------------------------------------------------------------------------

def test_two_threads_render_two_sessions_as_one_after_the_other():
    def make(geometry):
        s = rodaveda.Session(width=320, height=200, bits=32)
        s.set("Rodaveda Geometry", geometry)
        s.key("Rodaveda Rotation", 0.0, 0)
        s.key("Rodaveda Rotation", 2.0, 360)
        return s
    a, b = make("Ellipse"), make("Angular")
    times = [0.0, 0.5, 1.0, 1.5]
    alone = {id(s): [s.render(time=t, threads=1) for t in times] for s in (a, b)}
    together = {}

    def work(s):
        together[id(s)] = [s.render(time=t, threads=1) for t in times]
    threads = [threading.Thread(target=work, args=(s,)) for s in (a, b)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for s in (a, b):
        for x, y in zip(alone[id(s)], together[id(s)]):
            assert x.tobytes() == y.tobytes()


def test_render_gives_up_the_interpreter_lock():
    # Another Python thread runs while a frame renders: its ticks land inside the render.
    session = rodaveda.Session(width=1920, height=1080, bits=32)
    session.set("Rodaveda Geometry", "Polygon")
    ticks, rendering, stop = [], threading.Event(), threading.Event()

    def tick():
        rendering.wait()
        while not stop.is_set():
            ticks.append(time.perf_counter())
            time.sleep(0.0005)
    ticker = threading.Thread(target=tick)
    ticker.start()
    try:
        rendering.set()
        time.sleep(0.01)  # the ticker is running
        begin = time.perf_counter()
        session.render(threads=1)
        end = time.perf_counter()
    finally:
        stop.set()
        ticker.join()
    # Holding the lock, the render would let in a tick or two at its edges at most; given up,
    # the ticker goes on every half millisecond of a render that takes tens of them.
    inside = sum(begin < t < end for t in ticks)
    assert inside > 10, f"{inside} ticks in a render of {(end - begin) * 1000:.0f} ms"


# ---- a project's own layer and start frame -------------------------------------------------

def made_at(tmp_path, size, *args):
    """A project the renderer saved on a solid of `size`: Center at (40, 30), Size 32."""
    path = tmp_path / f"look-{size}.json"
    done = run_renderer("--size", size, "--set", "Rodaveda Center=40,30", "--set", "Rodaveda Size=32", *args,
                        "--save-project", str(path))
    assert done.returncode == 0, done.stderr
    return path


@pytest.mark.parametrize("given, fit, size, center, warned", [
    # No size given: the project's own layer.
    ({}, False, (64, 48), [40, 30], None),
    # Another size: the values stay in pixels, said as the renderer says it.
    ({"width": 32, "height": 24}, False, (32, 24), [40, 30], "was made on a 64x48 layer and this one is 32x24"),
    # Fitted to half the size: every length halves (worked by hand).
    ({"width": 32, "height": 24}, True, (32, 24), [20, 15], None),
    # Fitted to another aspect: the point keeps its percent of the layer per axis.
    ({"width": 128, "height": 48}, True, (128, 48), [80, 30], "another aspect ratio"),
    # A layer array of its own size wins over the project's.
    ({"layer": np.zeros((24, 32, 4), np.uint8)}, True, (32, 24), [20, 15], None),
])
def test_from_project_takes_the_projects_size_unless_given_and_fits_on_request(tmp_path, recwarn, given, fit, size,
                                                                              center, warned):
    session = rodaveda.Session.from_project(str(made_at(tmp_path, "64x48")), fit=fit, **given)
    assert (session.width, session.height) == size
    assert control(session.controls(), "Rodaveda Center")["value"] == center
    messages = [str(w.message) for w in recwarn.list if issubclass(w.category, UserWarning)]
    if warned:
        assert any(warned in m for m in messages), messages
    else:
        assert messages == []
    assert json.loads(session.project())["layer"] == {"width": size[0], "height": size[1]}


def test_a_fitted_session_renders_the_renderers_fitted_frame(tmp_path):
    look = made_at(tmp_path, "64x48", "--set", "Rodaveda Geometry=Ellipse")
    session = rodaveda.Session.from_project(str(look), width=96, height=72, fit=True)
    assert control(session.controls(), "Rodaveda Size")["value"] == 48  # 32 x 96/64
    out = tmp_path / "fitted.png"
    done = run_renderer("--project", str(look), "--size", "96x72", "--fit", "-q", "-o", str(out))
    assert done.returncode == 0, done.stderr
    assert session.render().tobytes() == read_straight(out).tobytes()


def test_old_projects_and_bad_sizes(tmp_path):
    look = made_at(tmp_path, "64x48")
    old = json.loads(look.read_text())
    del old["layer"], old["startFrame"]
    path = tmp_path / "old.json"
    path.write_text(json.dumps(old))
    # Made before projects kept their layer: the default size, nothing to fit, no word.
    session = rodaveda.Session.from_project(str(path), fit=True)
    assert (session.width, session.height, session.start_frame) == (1920, 1080, 0)
    assert control(session.controls(), "Rodaveda Center")["value"] == [40, 30]
    with pytest.raises(ValueError, match="width and height together"):
        rodaveda.Session.from_project(str(look), width=32)
    # Fitted to a layer where Center would leave its range (40, 30 times 15000): refused, naming it.
    with pytest.raises(ValueError, match='"Rodaveda Center" lands at 600000,450000'):
        rodaveda.Session.from_project(str(made_at(tmp_path, "2x2")), width=30000, height=30000, fit=True)


def test_start_frame_and_keys_by_frame_match_the_renderer(tmp_path):
    # The renderer's shot: a fade keyed by frame from the start frame 1001 at 24 fps.
    theirs = tmp_path / "theirs.json"
    done = run_renderer("--size", "16x16", "--fps", "24", "--start-frame", "1001", "--key", "Opacity@f1001=0",
                        "--key", "Opacity@f1025=100", "--save-project", str(theirs))
    assert done.returncode == 0, done.stderr

    loaded = rodaveda.Session.from_project(str(theirs))
    assert loaded.start_frame == 1001
    # Frame 1013 is 12 frames after the start: half a second at 24 fps, the fade half way.
    assert loaded.render(frame=1013, fps=24).tobytes() == loaded.render(time=0.5).tobytes()
    assert loaded.render(frame=1013, fps=24, start_frame=0).tobytes() == loaded.render(time=1013 / 24).tobytes()

    mine = rodaveda.Session(width=16, height=16)
    mine.start_frame = 1001
    mine.key("Opacity", "f1001", 0, fps=24)
    mine.key("Opacity", frame=1025, value=100, fps=24)
    assert json.loads(mine.project()) == json.loads(theirs.read_text())
    mine.time = 0.5
    assert control(mine.controls(), "Opacity")["value"] == 50
    saved = tmp_path / "mine.json"
    mine.save_project(str(saved))
    assert json.loads(saved.read_text())["startFrame"] == 1001


@pytest.mark.parametrize("call, message", [
    (lambda s: s.key("Opacity", 1.0, 50, frame=24), "not both"),
    (lambda s: s.key("Opacity", value=50), "needs its time"),
    (lambda s: s.key("Opacity", "f1.5", 50), "FRAME a whole frame number"),
    (lambda s: s.key("Opacity", frame=24), "needs a value"),
    (lambda s: s.key("Opacity", 1.0, 50, fps=0), "fps"),
])
def test_keys_by_frame_are_refused_with_the_reason(call, message):
    with pytest.raises(ValueError, match=message):
        call(rodaveda.Session(width=8, height=8))
