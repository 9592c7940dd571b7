"""The demo (make demo) leads with the verdict, the score and the worst findings."""
import importlib.util
import shutil

from conftest import SAMPLE_FEED_DIR, SOURCE_DIR


def run_demo(sample_dir, capsys):
    spec = importlib.util.spec_from_file_location("demo", SOURCE_DIR / "examples" / "demo.py")
    demo = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(demo)
    demo.SAMPLE_DIR = sample_dir
    demo.main()
    return capsys.readouterr().out.splitlines()


def test_sample_feed_shows_verdict_score_and_its_high_finding_first(capsys):
    lines = run_demo(SAMPLE_FEED_DIR, capsys)
    assert lines[1:3] == ["status: COMPLETE", "publishable: yes"]
    assert lines[3].startswith("score: 99.6 of 100 ")
    assert lines[4] == "findings: 17 (CRITICAL 0, HIGH 1, MEDIUM 0, LOW 1, INFO 15), most severe first:"
    # Report order starts with INFO findings; the HIGH one must come first here.
    assert lines[5].split()[:2] == ["HIGH", "DQ_006"]
    assert "fix first:" in lines


def test_feed_without_stops_lists_what_blocks_publication(tmp_path, capsys):
    folder = tmp_path / "feed"
    shutil.copytree(SAMPLE_FEED_DIR, folder)
    (folder / "stops.txt").unlink()
    lines = run_demo(folder, capsys)
    assert lines[1:4] == ["status: PARTIAL", "  unavailable files: stops.txt",
                          "publishable: no (a core file could not be read); blocked by 1 finding:"]
    assert lines[4].split()[:3] == ["CRITICAL", "ARC_004", "stops.txt"]
