-- Money rules that hold whoever writes: two devices or a second client can
-- always get past a screen.
--
-- * A line's total is its base less the rounded discount, in whole cents.
-- * A month is billed once per school and template, a child once per fee.
-- * No payment on a cancelled line; a signed-in user pays no settled line.
-- * A line with payments is never cancelled, a cancelled one never revived.
-- * A line's status follows its payments: paid once they reach the total,
--   partial before that.
-- Refusals are 42501, as for the other row rules.

-- Amounts --------------------------------------------------------------------
-- The discount is rounded to the cent (halves up) and the total is what is
-- left of the base; the application computes the same in whole cents.
create function private.line_total_cents(p_base numeric, p_pct numeric) returns bigint
language sql immutable
set search_path = ''
as $$
    select round(p_base * 100)::bigint
         - ((round(p_base * 100)::bigint * round(p_pct * 100)::bigint + 5000) / 10000)
$$;

create function private.fee_assignments_total() returns trigger
language plpgsql security definer
set search_path = ''
as $$
begin
    new.final_amount := private.line_total_cents(new.base_amount, new.discount_pct) / 100.0;
    return new;
end
$$;

create trigger fee_assignments_amounts before insert or update of base_amount, discount_pct, final_amount
    on public.fee_assignments
    for each row execute function private.fee_assignments_total();

-- One billing per month ------------------------------------------------------
alter table public.fees
    add constraint fees_school_id_template_id_billing_period_start_key
        unique (school_id, template_id, billing_period_start);
alter table public.fee_assignments
    add constraint fee_assignments_fee_id_child_id_key unique (fee_id, child_id);

-- Status from payments -------------------------------------------------------
create function private.line_paid_status(p_line uuid, p_total_cents bigint) returns text
language sql stable security definer
set search_path = ''
as $$
    select case when coalesce(sum(round(p.amount * 100)), 0) >= p_total_cents then 'paid' else 'partial' end
    from public.payments p
    where p.fee_assignment_id = p_line
$$;

create function private.line_has_payments(p_line uuid) returns boolean
language sql stable security definer
set search_path = ''
as $$
    select exists (select 1 from public.payments p where p.fee_assignment_id = p_line)
$$;

-- The line is locked first, so that a payment and a cancellation of the same
-- line take turns.
create function private.payments_guard_insert() returns trigger
language plpgsql security definer
set search_path = ''
as $$
declare
    v_status text;
begin
    -- The same payment sent again meets its own row (a duplicate id), not
    -- the line it has just settled.
    if exists (select 1 from public.payments p where p.id = new.id) then
        return new;
    end if;
    select a.status into v_status from public.fee_assignments a where a.id = new.fee_assignment_id for update;
    if v_status = 'cancelled' then
        raise exception 'This invoice is cancelled: no payment can be recorded on it' using errcode = '42501';
    end if;
    if v_status = 'paid' and auth.uid() is not null then
        raise exception 'This invoice is already paid in full' using errcode = '42501';
    end if;
    return new;
end
$$;

create trigger payments_guard_insert before insert on public.payments
    for each row execute function private.payments_guard_insert();

create function private.payments_settle_line() returns trigger
language plpgsql security definer
set search_path = ''
as $$
declare
    v_line uuid := coalesce(new.fee_assignment_id, old.fee_assignment_id);
    v_status text;
begin
    select case when not private.line_has_payments(a.id) then
                    case when a.status in ('paid', 'partial') then 'pending' else a.status end
                else private.line_paid_status(a.id, round(a.final_amount * 100)::bigint) end
    into v_status
    from public.fee_assignments a
    where a.id = v_line and a.status <> 'cancelled';
    if v_status is not null then
        update public.fee_assignments set status = v_status where id = v_line and status is distinct from v_status;
    end if;
    return null;
end
$$;

create trigger payments_settle_line after insert or update or delete on public.payments
    for each row execute function private.payments_settle_line();

-- A status written by hand: cancelling needs a line without payments, a
-- cancelled line stays cancelled, and any other status of a line with
-- payments is the one its payments give.
create function private.fee_assignments_guard_status() returns trigger
language plpgsql security definer
set search_path = ''
as $$
begin
    if new.status is not distinct from old.status and new.final_amount = old.final_amount then
        return new;
    end if;
    if old.status = 'cancelled' and new.status <> 'cancelled' and auth.uid() is not null then
        raise exception 'This invoice is cancelled and cannot be reopened' using errcode = '42501';
    end if;
    if new.status = 'cancelled' then
        if old.status <> 'cancelled' and private.line_has_payments(old.id) then
            raise exception 'This invoice has payments and cannot be cancelled' using errcode = '42501';
        end if;
        return new;
    end if;
    if private.line_has_payments(old.id) then
        new.status := private.line_paid_status(old.id, round(new.final_amount * 100)::bigint);
    elsif new.status in ('paid', 'partial') and auth.uid() is not null then
        raise exception 'A line is settled by its payments only' using errcode = '42501';
    end if;
    return new;
end
$$;

-- Runs after the total is set: triggers of one event fire in name order.
create trigger fee_assignments_guard_status before update on public.fee_assignments
    for each row execute function private.fee_assignments_guard_status();
