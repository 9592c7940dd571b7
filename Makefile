PYTHON ?= python3
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: bootstrap build test demo install clean bench

bootstrap:
	PYTHON=$(PYTHON) bash scripts/bootstrap

build: bootstrap
	cmake -S . -B $(BUILD) -G Ninja -DTRAMWISE_BUILD_TESTS=ON -DPython_EXECUTABLE=$$(command -v $(PYTHON))
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo: build
	PYTHONPATH=$(BUILD)/python $(PYTHON) examples/demo.py

install: bootstrap
	$(PYTHON) -m pip install .

clean:
	rm -rf $(BUILD)

bench: build
	PYTHONPATH=$(BUILD)/python $(PYTHON) bench/side_by_side.py --rows 5400000
