# shellcheck shell=bash
# CI's jobs side by side, sourced by .ci/run and .ci/selftest: job adds one, and run_jobs
# runs them all under GNU parallel, each through .ci/job, the first to fail stopping the
# others, then names each that failed and counts them. The caller sets `logs`, the
# directory for every job's whole output, and stops parallel_pid where it ends early.

names=() wheres=() lines=() parallel_pid=
job() { # a name, where it runs, and its command, as bash runs it through .ci/job
	lines+=("$(printf '.ci/job %q %q %q bash -c %q' "$1" "$2" "$logs/${#names[@]}.log" "$3")")
	names+=("$1") wheres+=("$2")
}

run_jobs() {
	local status=0 passed=0 failed=0 stopped seq exitval signal
	# Each job's own lines as it ends; parallel's own words, such as the command of the job
	# that failed, go to its log.
	parallel --jobs 0 --halt now,fail=1 --joblog "$logs/joblog" ::: "${lines[@]}" \
		</dev/null 2>"$logs/parallel.log" &
	parallel_pid=$!
	wait "$parallel_pid" || status=$?
	parallel_pid=
	# Seq, Host, Starttime, JobRuntime, Send, Receive, Exitval, Signal, Command
	while IFS=$'\t' read -r seq _ _ _ _ _ exitval signal _; do
		[[ $seq =~ ^[0-9]+$ ]] || continue
		if ((signal != 0)); then
			continue # stopped as another failed
		elif ((exitval == 0)); then
			passed=$((passed + 1))
		else
			failed=$((failed + 1))
			printf '\n=== FAILED: %s, in %s\n' "${names[$((seq - 1))]}" "${wheres[$((seq - 1))]}"
		fi
	done <"$logs/joblog"
	stopped=$((${#names[@]} - passed - failed))
	((stopped == 0)) || echo "stopped when another job failed: $stopped"
	echo "jobs: $passed passed, $failed failed"
	return "$status"
}
