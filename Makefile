# Everyday commands; `make help` lists them. Python tools live in a virtual
# environment (VENV, by default the active one or .venv) that bootstrap makes.
SHELL := /bin/bash
.SHELLFLAGS := -eo pipefail -c
VENV ?= $(if $(VIRTUAL_ENV),$(VIRTUAL_ENV),$(CURDIR)/.venv)
PYTHON := $(VENV)/bin/python
BUILD ?= build
ASAN_BUILD := build-asan
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# The real feeds the benchmarks scale and tile.
FEEDS ?= $(abspath ../shared/feeds)
BENCH_RAIL_FEED ?= tl-bart-2023
CONFIGURE = cmake -S . -B $(BUILD) -G Ninja -DTRAMWISE_BUILD_TESTS=ON -DPython_EXECUTABLE=$(PYTHON)
# ctest prints two lines per test; keep the failures and the summary.
CTEST_QUIET = grep -v -E '^ +Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +\#[0-9]+: .* Passed +[0-9.]+ sec$$'

.PHONY: help bootstrap configure build test demo test-asan wheel readme install clean bench

help:
	@echo "make demo       build the module and validate the sample feed"
	@echo "make test       build everything and run the C++ and Python tests"
	@echo "make test-asan  the same under AddressSanitizer and UBSan (in $(ASAN_BUILD))"
	@echo "make wheel      a self-contained wheel in dist/, checked"
	@echo "make readme     rewrite the README's settings table from src/config"
	@echo "make install    pip install . into $(VENV)"
	@echo "make bench      the whole validate next to gtfs-guru on a scaled and on tiled real feeds (bench/README.md)"
	@echo "make bench-tables  the fare-heavy feeds and every real feed next to gtfs-guru, and generated large tables"
	@echo "make bench-findings  one fault on every row of one file: the cost of its findings next to gtfs-guru"
	@echo "make bench-memory  the rise of peak memory on every real, benchmark and crafted feed against its bound"

bootstrap:
	VENV=$(VENV) bash scripts/bootstrap

configure: bootstrap
	$(CONFIGURE)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Python tests first, then the C++ tests, so the log ends with both summaries.
test: build
	$(BUILD)/run_pytest -q -p no:cacheprovider
	cd $(BUILD) && ctest -j $(JOBS) --output-on-failure -E '^pytest$$' | $(CTEST_QUIET)

# Only the module: no test tools, no test programs.
demo:
	VENV=$(VENV) bash scripts/bootstrap --no-test-tools
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS) --target tramwise
	PYTHONPATH=$(BUILD)/python $(PYTHON) examples/demo.py

test-asan: bootstrap
	cmake --preset asan -DPython_EXECUTABLE=$(PYTHON)
	cmake --build --preset asan -j $(JOBS)
	$(ASAN_BUILD)/run_pytest -q -p no:cacheprovider
	ctest --preset asan -j $(JOBS) -E '^pytest$$' | $(CTEST_QUIET)

wheel: bootstrap
	rm -rf $(BUILD)/wheel $(BUILD)/wheelhouse
	CMAKE_BUILD_PARALLEL_LEVEL=$(JOBS) $(PYTHON) -m pip wheel --no-deps -w $(BUILD)/wheel \
	    --config-settings=build-dir=$(BUILD)/wheel-build .
	PATH=$(VENV)/bin:$$PATH $(PYTHON) -m auditwheel repair -w $(BUILD)/wheelhouse $(BUILD)/wheel/tramwise-*.whl
	$(PYTHON) tools/check_wheel.py $(BUILD)/wheelhouse/tramwise-*.whl
	mkdir -p dist && cp $(BUILD)/wheelhouse/tramwise-*.whl dist/

readme: build
	$(BUILD)/settings_table --write README.md

install: bootstrap
	$(PYTHON) -m pip install .

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) dist

bench: build
	PYTHONPATH=$(BUILD)/python $(PYTHON) bench/side_by_side.py --rows 5400000 \
		--feed $(FEEDS)/tt-nyc-subway.zip
	PYTHONPATH=$(BUILD)/python $(PYTHON) bench/side_by_side.py --tiles 10 40 --runs 3 --cpus 8 \
		--feed $(FEEDS)/tl-cdmx.zip
	PYTHONPATH=$(BUILD)/python $(PYTHON) bench/side_by_side.py --tiles 20 --runs 3 --cpus 8 \
		--feed $(FEEDS)/$(BENCH_RAIL_FEED).zip

# The feeds with one large table other than stop_times, and generated tables of
# 500,000 and 1,000,000 rows; part of `make bench`.
.PHONY: bench-tables
bench: bench-tables
bench-tables: build
	PYTHONPATH=$(BUILD)/python $(PYTHON) bench/fare_heavy_feeds.py --feeds-dir $(FEEDS)
	PYTHONPATH=$(BUILD)/python $(PYTHON) bench/large_tables.py

# One fault on every row of one file of a scaled or tiled real feed, timed against the
# feed without it and next to gtfs-guru; part of `make bench`.
.PHONY: bench-findings
bench: bench-findings
bench-findings: build
	PYTHONPATH=$(BUILD)/python $(PYTHON) bench/findings_bench.py --feeds-dir $(FEEDS)

# The rise of peak memory during validate on every real feed, the benchmark feeds (written when
# missing) and the crafted archives, against the bound of bench/memory_budget.py; part of `make bench`.
.PHONY: bench-memory
bench: bench-memory
bench-memory: build
	PYTHONPATH=$(BUILD)/python $(PYTHON) bench/memory_bound.py --feeds-dir $(FEEDS) --make-bench-feeds
