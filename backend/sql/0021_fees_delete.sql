-- Invoice generation removes the fee row it made when writing its invoice
-- lines fails, so managers may delete fee rows of their school.
create policy fees_delete on public.fees for delete to authenticated
    using (public.is_manager(school_id));
