# The two commands a fresh Debian 12 machine needs: `make demo` and
# `make test`. Everything else is a step of those.
SHELL := /bin/bash

.PHONY: test demo build bootstrap bench fuzz clean dist

test:
	@bash scripts/test.sh

# make demo UPGRADE=1: the launcher first upgrades itself through the real
# updater under the demo platform host, then hosts the game.
demo:
ifeq ($(UPGRADE),1)
	@bash scripts/demo_upgrade.sh
else
	@bash scripts/demo.sh
endif

bootstrap:
	@bash scripts/bootstrap.sh

build:
	@bash scripts/test.sh --build-only

bench:
	@bash scripts/bench.sh

# The release files an operator ships, zipped, in build/dist/.
dist:
	@bash scripts/dist.sh

# Every parser of untrusted input under libFuzzer (clang), a bounded time
# each: LUMORA_FUZZ_SECONDS=600 make fuzz for longer runs.
fuzz:
	@bash scripts/fuzz.sh

clean:
	rm -rf build
