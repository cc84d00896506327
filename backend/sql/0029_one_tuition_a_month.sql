-- A child is billed at most one tuition line a month.
--
-- Invoice generation skips a child who already has a tuition line for the
-- month, but two runs at the same moment with different tuition templates
-- each read "none yet". A signed-in user's new tuition line is therefore
-- counted under a per-school, per-month lock: the second run's lines are
-- refused once the first has committed, and its rerun skips those children.
--
-- A tuition line is a line of a month's fee (billing_period_start) whose
-- template is a tuition one (no category reads as tuition, as in the app);
-- cancelled lines do not count. Lines of the same fee are left to the
-- (fee, child) key, whose refusal the app recognises as its own resend.
-- Only new lines are held: rows stored before stay as they are. The
-- service role (imports, repairs) is not held.

create function private.fee_assignments_one_tuition() returns trigger
language plpgsql security definer
set search_path = ''
as $$
declare
    v_school uuid;
    v_month date;
begin
    if auth.uid() is null or new.status = 'cancelled' then
        return new;
    end if;
    select f.school_id, f.billing_period_start into v_school, v_month
    from public.fees f
    join public.fee_templates t on t.id = f.template_id
    where f.id = new.fee_id and coalesce(t.category, 'tuition') = 'tuition';
    if v_month is null then
        return new;
    end if;
    -- One lock for the school's month, not one per child: a run's lines come
    -- in one statement, in any order, and two runs must not deadlock.
    perform pg_advisory_xact_lock(hashtextextended('school tuition ' || v_school::text || ' ' || v_month::text, 0));
    if exists (select 1 from public.fee_assignments a
               join public.fees f on f.id = a.fee_id
               join public.fee_templates t on t.id = f.template_id
               where a.child_id = new.child_id and a.fee_id <> new.fee_id and a.status <> 'cancelled'
                 and f.school_id = v_school and f.billing_period_start = v_month
                 and coalesce(t.category, 'tuition') = 'tuition') then
        raise exception 'A child is billed one tuition a month' using errcode = '23505';
    end if;
    return new;
end
$$;

create trigger fee_assignments_one_tuition before insert on public.fee_assignments
    for each row execute function private.fee_assignments_one_tuition();
